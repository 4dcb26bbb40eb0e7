"""The qarn module against the qarn program: the same PAF lines and report
figures on the same inputs and options; refusals raise qarn.Error with the
program's message and status; a search writes nothing; searches from
several Python threads take turns and stay correct; memory refused to a
search raises instead of ending the process."""
import re
import subprocess
import sys
import textwrap
import threading
import time

import pytest

import qarn


def run_program(program, *args):
    done = subprocess.run([program, *map(str, args)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done.stdout, done.stderr


def report_figure(report, label):
    """A figure of the program's last run report: the text after "label = "."""
    return re.findall(re.escape(label) + r"\s*= (\S+)", report)[-1]


@pytest.mark.parametrize(
    "query, subject, record, words, options",
    [
        ("MT-human.fa", "MT-orang.fa", 0, [], {}),
        ("MT-human.fa", "MT-orang.fa", 0, ["-X", "40", "-m", "20", "-t", "3"], dict(xdrop=40, mutations=20, threads=3)),
        ("multi_query.fa", "multi_subject.fa", 0, ["-t", "4"], dict(threads=4)),
        ("MT-human.fa", "MT-orang.fa", 0, ["--one-to-one-all", "--eqx"], dict(one_to_one=2, eqx=True)),
        ("formats_query.fa", "formats_subject.fa", None, [], {}),
        ("repeats.fa", None, 0, ["-C", "2,-3,-3", "-G", "5,2", "-O", "1"], dict(costs=(2, -3, -3), gaps=(5, 2), nb_output=1)),
    ],
)
def test_results_equal_the_programs_paf_report(program, examples, fixtures, query, subject, record, words, options):
    def path(name):
        return examples / name if (examples / name).exists() else fixtures / name

    files = [path(query)] + ([path(subject)] if subject else [])
    selection = 0 if record is None else record + 1
    paf, report = run_program(program, "-d", "paf", "-S", selection, *words, *files)
    assert paf.count("\n") >= 1

    sets = [qarn.read_fasta(str(f)) for f in files]
    result = qarn.Aligner(**options).align(sets[0], sets[1] if subject else None, record=record)
    assert result.to_paf() == paf
    assert "".join(a.to_paf() + "\n" for a in result) == paf
    assert [a.secondary for a in result] == ["tp:A:S" in line for line in paf.splitlines()]
    last = result.statistics[-1]
    assert str(last.rho) == report_figure(report, "rho")
    assert str(last.delta) == report_figure(report, "delta")
    assert str(last.seeds) == report_figure(report, "nb single seeds")
    assert str(last.alignments_found) == report_figure(report, "nb alignments found")
    assert f"{last.lambda_:g}" == report_figure(report, "lambda")
    assert f"{last.K:g}" == report_figure(report, "K")


def test_alignment_attributes_are_the_paf_columns(examples):
    result = qarn.Aligner().align(qarn.read_fasta(str(examples / "MT-human.fa")),
                                  qarn.read_fasta(str(examples / "MT-orang.fa")))
    assert len(result) >= 2
    for a in result:
        columns = a.to_paf().split("\t")
        assert columns[:12] == [a.query_name, str(a.query_length), str(a.query_start), str(a.query_end), a.strand,
                                a.subject_name, str(a.subject_length), str(a.subject_start), str(a.subject_end),
                                str(a.matches), str(a.columns), "255"]
        assert f"AS:i:{a.score}" in columns
        # The = and X runs of the cigar attribute make the PAF line's M runs.
        merged = re.sub(r"(\d+)[=X]", lambda m: "M" * int(m.group(1)), a.cigar)
        merged = re.sub(r"M+", lambda m: f"{len(m.group(0))}M", merged)
        assert f"cg:Z:{merged}" in columns
        assert a.identity == pytest.approx(a.matches / a.columns)
        assert a.query_end - a.query_start == sum(int(n) for n, op in re.findall(r"(\d+)([=XI])", a.cigar))


def test_strings_align_as_the_files_they_would_be(program, tmp_path, examples):
    human = qarn.read_fasta(str(examples / "MT-human.fa"))
    orang = qarn.read_fasta(str(examples / "MT-orang.fa"))
    query, subject = human.sequence(0)[:6000], orang.sequence(0)[:6000]
    (tmp_path / "q.fa").write_text(f">query\n{query}\n")
    (tmp_path / "s.fa").write_text(f">subject\n{subject}\n")
    paf, _ = run_program(program, "-d", "paf", tmp_path / "q.fa", tmp_path / "s.fa")
    assert paf
    assert qarn.Aligner().align(query, subject).to_paf() == paf
    records = qarn.SequenceSet.from_records([("first one", subject[:3000]), ("second", subject[3000:])])
    assert records.names == ["first", "second"] and len(records) == 2
    assert records.sequence(1) == subject[3000:]
    assert qarn.read_fasta(examples / "MT-human.fa").sequence(0) == human.sequence(0)


@pytest.mark.parametrize(
    "options, message",
    [
        (dict(xdrop=101), '"--Xdrop" is followed by an integer outside the valid range'),
        (dict(threads=0), '"--threads" is followed by an integer outside the valid range (1 to 64)'),
        (dict(expectation=0.0), '"--Expectation" is followed by a double outside the valid range'),
        (dict(gaps=(1, 2, 3)), '"--Gaps" takes two values (open, extend)'),
        (dict(minimum_score_seeds=3), "weight needs to be under s."),
        (dict(preset="slowest"), '"--preset" is followed by an unknown preset "slowest"'),
    ],
)
def test_a_refused_option_raises_the_programs_message_and_status(examples, options, message):
    with pytest.raises(qarn.Error) as refused:
        qarn.Aligner(**options).align(qarn.read_fasta(str(examples / "repeats.fa")))
    assert str(refused.value).startswith(message)
    assert refused.value.status == 255


def test_refused_inputs_and_arguments(tmp_path, fixtures):
    with pytest.raises(qarn.Error) as missing:
        qarn.read_fasta(str(tmp_path / "absent.fa"))
    assert missing.value.status == 255 and "absent.fa" in str(missing.value)
    with pytest.raises(qarn.Error) as binary:
        qarn.read_fasta(str(fixtures / "binary.bin"))
    assert binary.value.status == 255 and "not a FASTA file" in str(binary.value)
    with pytest.raises(TypeError):
        qarn.Aligner(x_drop=30)
    with pytest.raises(TypeError):
        qarn.Aligner().align(42)
    with pytest.raises(qarn.Error, match="^record -1 is not a query record$") as negative:
        qarn.Aligner().align("ACGT" * 30, record=-1)
    assert negative.value.status == 255
    for keywords in (dict(xdrop="30"), dict(xdrop=2.5), dict(xdrop=1 << 40), dict(gaps=("a", "b")), dict(progress=5)):
        with pytest.raises(TypeError, match=f"keyword '{next(iter(keywords))}'"):
            qarn.Aligner(**keywords)


def test_a_search_writes_nothing(capfd, examples):
    human = qarn.read_fasta(str(examples / "MT-human.fa"))
    calls = []
    result = qarn.Aligner(progress=lambda strand, fraction: calls.append((strand, fraction))).align(
        human, qarn.read_fasta(str(examples / "MT-orang.fa")))
    with pytest.raises(qarn.Error):
        qarn.Aligner(costs=(3, 1, 5000)).align(human)
    assert capfd.readouterr() == ("", "")
    assert len(result) >= 2
    for strand in (0, 1):
        fractions = [f for s, f in calls if s == strand]
        assert fractions and fractions == sorted(set(fractions)) and fractions[-1] <= 1.0


def test_an_exception_of_the_progress_callback_ends_the_call(examples):
    def fail(strand, fraction):
        raise RuntimeError("stop")

    with pytest.raises(RuntimeError, match="stop"):
        qarn.Aligner(progress=fail).align(qarn.read_fasta(str(examples / "repeats.fa")))
    assert len(qarn.Aligner().align(qarn.read_fasta(str(examples / "repeats.fa")))) >= 2


def test_two_threads_get_correct_results(fixtures):
    query = qarn.read_fasta(str(fixtures / "multi_query.fa"))
    subject = qarn.read_fasta(str(fixtures / "multi_subject.fa"))
    aligners = [qarn.Aligner(), qarn.Aligner(reverse=0, threads=3)]
    expected = [a.align(query, subject).to_paf() for a in aligners]
    got = [[] for _ in aligners]

    def search(k):
        for _ in range(5):
            got[k].append(aligners[k].align(query, subject).to_paf())

    threads = [threading.Thread(target=search, args=(k,)) for k in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for k in range(2):
        assert got[k] == [expected[k]] * 5


def test_letters_are_coded_while_another_search_calls_back(examples):
    # Coding letters waits for the running search, whose progress callback
    # needs the GIL: held meanwhile, it would stop both threads for good.
    script = textwrap.dedent(f"""
        import threading, time, qarn
        human = qarn.read_fasta({str(examples / "MT-human.fa")!r}).sequence(0)
        called = threading.Event()
        def progress(strand, fraction):
            called.set()
            time.sleep(0.01)
        worker = threading.Thread(target=lambda: qarn.Aligner(threads=1, progress=progress).align(human, human))
        worker.start()
        called.wait()
        qarn.SequenceSet.from_string(human[:1000])
        qarn.SequenceSet.from_records([("a", human[:1000])])
        called.clear()
        called.wait(1)
        print(len(qarn.Aligner().align(human[:3000], human[:3000])))
        worker.join()
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=30)
    assert done.returncode == 0, done.stderr
    assert int(done.stdout) >= 1


def test_every_class_method_and_attribute_has_a_docstring():
    def described(member):
        text = (getattr(member, "__doc__", None) or "").strip().splitlines()
        # pybind11 opens a method's docstring with its signature line.
        return any(line.strip() and not line.startswith(member_name + "(") for line in text)

    missing = []
    for name, cls in vars(qarn).items():
        if not isinstance(cls, type) or name.startswith("_"):
            continue
        if not (cls.__doc__ or "").strip():
            missing.append(name)
        for member_name, member in vars(cls).items():
            if member_name in ("__doc__", "__module__", "__dict__", "__weakref__", "__new__") or \
                    not (callable(member) or isinstance(member, property)):
                continue
            if not described(member):
                missing.append(f"{name}.{member_name}")
    assert missing == []
    assert qarn.read_fasta.__doc__.strip().splitlines()[-1].strip()


def test_memory_refused_to_a_search_raises(examples):
    script = textwrap.dedent(f"""
        import resource, qarn
        limit = 1 << 30
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        repeats = qarn.read_fasta({str(examples / "repeats.fa")!r})
        try:
            qarn.Aligner(hash_size=1 << 30).align(repeats)
        except qarn.Error as e:
            print(e.status, str(e).strip())
        print(len(qarn.Aligner().align(repeats)))
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0].startswith("255 * Allocation Error :"), done.stdout
    assert int(lines[1]) >= 2
    assert done.stderr == ""


def test_the_gil_is_released_while_a_search_runs(examples):
    human = qarn.read_fasta(str(examples / "MT-human.fa")).sequence(0) * 4
    orang = qarn.read_fasta(str(examples / "MT-orang.fa")).sequence(0) * 4
    window = []

    def search():
        window.append(time.monotonic())
        qarn.Aligner(threads=1).align(human, orang)
        window.append(time.monotonic())

    ticks = []
    worker = threading.Thread(target=search)
    worker.start()
    while worker.is_alive():
        ticks.append(time.monotonic())
    worker.join()
    start, end = window
    inside = [start] + [t for t in ticks if start < t < end] + [end]
    # Held through the search, the GIL would stop this thread's ticks for
    # nearly all of it.
    assert max(b - a for a, b in zip(inside, inside[1:])) < (end - start) / 2
