// The Python module qarn over the library's public header: Aligner with
// the options as keywords, sequence sets, alignments and statistics as
// objects with attributes, qarn.Error with the status. The GIL is released
// while a search runs; the progress callback takes it back for each call.
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <string>

#include "qarn/qarn.h"

namespace py = pybind11;

namespace {

// The translator registered at import reads this pointer: pybind11 takes the translator as a plain
// function pointer, so its lambda can capture nothing. The pointer is borrowed; the static
// exception object in the module body owns the reference that keeps the type alive.
PyObject *error_type = nullptr;

// A Python callable kept without the GIL: copies share it, and the last
// one drops it with the GIL taken.
std::function<void(int, double)> ProgressCallback(py::function callable) {
  // Copying the std::function copies only this shared_ptr, whose count is atomic. A py::function
  // captured by value would change a Python reference count at each copy, which needs the GIL.
  std::shared_ptr<py::function> shared(new py::function(std::move(callable)), [](py::function *f) {
    // The last copy may go away on a thread that does not hold the GIL, and deleting f drops a
    // Python reference. Taking the GIL also works when the thread already has it.
    py::gil_scoped_acquire gil;
    delete f;
  });
  // An exception raised by the callable leaves this lambda as a C++ exception
  // (py::error_already_set), so code that calls the callback has to let it unwind.
  return [shared](int strand, double fraction) {
    py::gil_scoped_acquire gil;
    (*shared)(strand, fraction);
  };
}

// Converts a whole Python sequence or throws: one bad item, as in gaps=(16, 'a'), fails the entire
// cast, and the option keeps its former value because the assignment comes after.
template <typename T>
std::vector<T> Values(const py::handle &value) {
  // This is a type_error and not a cast_error, so it passes through the catch in OptionsFrom and
  // reaches the caller with this message.
  if (py::isinstance<py::str>(value)) throw py::type_error("a sequence of numbers is expected, not a string");
  return value.cast<std::vector<T>>();
}

// One keyword into the options record.
void SetOption(qarn::Options &o, const std::string &key, const py::handle &value) {
  // The C++ type given to each cast decides what is accepted: threads=2.0 is refused as an int,
  // while reverse=True is taken as 1, Python's bool being an int. Only types are checked here, not
  // ranges or combinations. A new option needs its own branch, otherwise its keyword ends in the
  // error of the last else.
  if (key == "preset") o.preset = value.cast<std::string>();
  else if (key == "alpha") o.alpha = value.cast<int>();
  else if (key == "indels") o.indels = value.cast<int>();
  else if (key == "mutations") o.mutations = value.cast<int>();
  else if (key == "minimum_score_seeds") o.minimum_score_seeds = value.cast<int>();
  else if (key == "matrix") o.matrix = value.cast<int>();
  else if (key == "tandems") o.tandems = value.cast<int>();
  else if (key == "xdrop") o.xdrop = value.cast<int>();
  else if (key == "nb_output") o.nb_output = value.cast<int>();
  else if (key == "gaps") o.gaps = Values<int>(value);
  else if (key == "costs") o.costs = Values<int>(value);
  else if (key == "window_min") o.window_min = value.cast<int>();
  else if (key == "window_max") o.window_max = value.cast<int>();
  else if (key == "window") o.window = value.cast<int>();
  else if (key == "expectation") o.expectation = value.cast<double>();
  else if (key == "lambda_k") o.lambda_k = Values<double>(value);
  else if (key == "reverse") o.reverse = value.cast<int>();
  else if (key == "patterns") {
    // The string test comes before the list cast, so a lone pattern becomes a list of one and
    // needs no brackets in Python.
    if (py::isinstance<py::str>(value)) o.patterns = {value.cast<std::string>()};
    else o.patterns = value.cast<std::vector<std::string>>();
  } else if (key == "entropy") o.entropy = value.cast<double>();
  else if (key == "hash_size") o.hash_size = value.cast<int>();
  else if (key == "hash_elements") o.hash_elements = value.cast<int>();
  else if (key == "threads") o.threads = value.cast<int>();
  else if (key == "eqx") o.eqx = value.cast<bool>();
  else if (key == "cs") o.cs = value.cast<int>();
  else if (key == "join") o.join = value.cast<bool>();
  else if (key == "one_to_one") o.one_to_one = value.cast<int>();
  else if (key == "progress") {
    // Returning here leaves the callback as the options record had it. Without this line None
    // would fail the callable test below and raise TypeError.
    if (value.is_none()) return;
    // The cast_error carries no text of its own because OptionsFrom catches it and writes the
    // message with the keyword and the value. The test is needed since reinterpret_borrow checks
    // no type.
    if (!PyCallable_Check(value.ptr())) throw py::cast_error();
    // Borrowing takes a new reference, so the callable outlives the keyword dictionary it came
    // from.
    o.progress = ProgressCallback(py::reinterpret_borrow<py::function>(value));
  } else
    throw py::type_error("Aligner() got an unexpected keyword argument '" + key + "'");
}

// The options record from keywords named as its fields; a value of the
// wrong type (or an int out of C's range) raises TypeError naming its keyword.
qarn::Options OptionsFrom(const py::kwargs &keywords) {
  // Starts from the library's defaults; a keyword that is not given leaves its field untouched.
  qarn::Options o;
  // Python refuses a repeated keyword and each key writes its own field, so the order changes
  // nothing but which bad keyword is reported: the first one met ends the loop.
  for (const auto &item : keywords) {
    const std::string key = py::str(item.first);
    try {
      // Two kinds of error leave this call: a cast_error, which is reworded below, and a
      // type_error (unknown keyword, string for numbers), which already has its message and passes
      // on.
      SetOption(o, key, item.second);
    } catch (const py::cast_error &) {
      // With alpha='x' the text reads: Aligner() keyword 'alpha' cannot take 'x'. Using repr keeps
      // the quotes, which tells the string '5' from the number 5.
      throw py::type_error("Aligner() keyword '" + key + "' cannot take " + std::string(py::repr(item.second)));
    }
  }
  return o;
}

// A search's input as given: a set, or the letters of one record named name.
struct Input {
  // When this is set, letters is not used. The record holds C++ values and no Python object, which
  // is what lets Set run without the GIL. The name is a bare pointer, so it must outlive the
  // Input; Align passes string literals.
  std::optional<qarn::SequenceSet> set;
  std::string letters;
  const char *name;
  // Coding letters takes the search lock: called without the GIL, which a
  // running search's progress callback may be waiting for.
  qarn::SequenceSet Set() const { return set ? *set : qarn::SequenceSet::from_string(letters, name); }
};

// Must run with the GIL, since it inspects and converts Python objects. It does no coding of
// letters: that waits for Set, after the release.
Input AsInput(const py::handle &value, const char *name) {
  if (py::isinstance<qarn::SequenceSet>(value)) return {value.cast<qarn::SequenceSet>(), "", name};
  if (py::isinstance<py::str>(value)) return {std::nullopt, value.cast<std::string>(), name};
  throw py::type_error(std::string(name) + " must be a str or a qarn.SequenceSet");
}

// Works in two phases: all Python arguments are turned into C++ values first, then the GIL is
// released and the sets are made and searched. Anything that touches query, subject or record
// belongs before the release.
qarn::Result Align(const qarn::Aligner &aligner, const py::object &query, const py::object &subject,
                   const py::object &record) {
  const Input q = AsInput(query, "query");
  // None maps to the library's constant for every record, while 0 selects the first record.
  const int r = record.is_none() ? qarn::kEveryRecord : record.cast<int>();
  // -1 is the library's every record, which Python's last item would hide.
  if (r < 0 && !record.is_none()) throw qarn::Error("record " + std::to_string(r) + " is not a query record", 255);
  if (subject.is_none()) {
    // The result is built before this guard ends, so the GIL is back when pybind11 wraps it. An
    // exception unwinds through the guard too, so the translator also runs with the GIL held.
    py::gil_scoped_release release;
    return aligner.align_self(q.Set(), r);
  }
  // Converted while the GIL is still held; moving this line below the release would touch a Python
  // object without it.
  const Input s = AsInput(subject, "subject");
  py::gil_scoped_release release;
  // C++ leaves open which of the two Set calls runs first, so when both inputs are refused either
  // error may be the one raised.
  return aligner.align(q.Set(), r, s.Set());
}

// A file's set, its path a str or an os.PathLike; read without the GIL.
qarn::SequenceSet ReadSet(const py::object &path) {
  // os.fspath returns a str unchanged, turns pathlib.Path('a.fa') into 'a.fa', and raises
  // TypeError for an object that is no path, such as 3. The result is copied into a C++ string so
  // that the read needs no Python object.
  const std::string name = py::module_::import("os").attr("fspath")(path).cast<std::string>();
  py::gil_scoped_release release;
  return qarn::SequenceSet::read(name);
}

// The strand is a char, and adding it to a string appends the character itself; std::to_string
// would give its code, 43 for '+'. A result looks like <qarn.Alignment q:0-10 + s:5-15 score=10>.
std::string AlignmentRepr(const qarn::Alignment &a) {
  return "<qarn.Alignment " + a.query_name + ":" + std::to_string(a.query_start) + "-" +
         std::to_string(a.query_end) + " " + a.strand + " " + a.subject_name + ":" +
         std::to_string(a.subject_start) + "-" + std::to_string(a.subject_end) + " score=" + std::to_string(a.score) +
         ">";
}

}  // namespace

// Runs at import. Classes are registered before the functions that return them, Result before
// Aligner.align for instance, because pybind11 writes each signature when it is defined and shows
// a C++ name for a type it does not know yet.
PYBIND11_MODULE(qarn, m) {
  m.doc() =
      "Local alignments between DNA sequences with spaced seeds: the searches of the qarn program, "
      "returned as objects. One search runs at a time in a process (a second caller waits); "
      "threads inside a search are set by the threads option.";

  // Creating py::exception makes only the Python type; the translator below does the mapping from
  // the C++ exception. It is static so that the type outlives this function.
  static py::exception<qarn::Error> error(m, "Error");
  error.doc() = "A refused option or input, or a search ended early: str(e) is the message, "
                "e.status the exit status the qarn program gives for it (255, or 1).";
  error_type = error.ptr();
  // pybind11 calls this with the exception in flight. One that is not a qarn::Error escapes the
  // try block, and pybind11 offers it to the next translator.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const qarn::Error &e) {
      // The type is called to get an instance, because the status has to be attached to an object;
      // setting the error from a message alone would leave nothing to attach it to.
      py::object instance = py::reinterpret_borrow<py::object>(error_type)(e.what());
      instance.attr("status") = e.status();
      // Python takes its own references here, so the local instance may be dropped at the end of
      // the block.
      PyErr_SetObject(error_type, instance.ptr());
    }
  });

  // No constructor is bound, so calling SequenceSet() in Python raises TypeError; sets come from
  // the static methods and read_fasta.
  py::class_<qarn::SequenceSet>(m, "SequenceSet",
                                "Sequences to search: the records of one FASTA or FASTQ input, coded once.")
      .def_static("read", &ReadSet, py::arg("path"),
                  "Reads a FASTA or FASTQ file, plain or gzip, named by a str or an os.PathLike "
                  "('-': standard input), as the program does.")
      .def_static(
          "from_records",
          [](const std::vector<std::pair<std::string, std::string>> &records) {
            // pybind11 converts the arguments before the call guard releases the GIL and wraps the
            // result after it is taken back, so this body must stay free of Python objects.
            std::vector<qarn::Record> list;
            for (const auto &r : records) list.push_back({r.first, r.second});
            return qarn::SequenceSet::from_records(list);
          },
          py::arg("records"), py::call_guard<py::gil_scoped_release>(), "The set of (name, sequence) pairs, in order.")
      .def_static("from_string", &qarn::SequenceSet::from_string, py::arg("sequence"),
                  py::arg("name") = "sequence", py::call_guard<py::gil_scoped_release>(),
                  "One record of the letters given.")
      .def("__len__", &qarn::SequenceSet::size, "Number of records.")
      .def("name", &qarn::SequenceSet::name, py::arg("record"), "Name of a record (0-based).")
      .def("length", &qarn::SequenceSet::length, py::arg("record"), "Length of a record (0-based).")
      .def("sequence", &qarn::SequenceSet::sequence, py::arg("record"), "Letters of a record (0-based).")
      .def_property_readonly("names",
                             [](const qarn::SequenceSet &s) {
                               // A new list is built at each access: changing it does not change
                               // the set, and a loop does better to keep it in a variable.
                               std::vector<std::string> names;
                               for (int r = 0; r < s.size(); r++) names.push_back(s.name(r));
                               return names;
                             },
                             "Names of the records, in order.")
      .def_property_readonly("source", &qarn::SequenceSet::source, "The path read, '' for strings.")
      .def("__repr__", [](const qarn::SequenceSet &s) {
        // The parentheses around the conditional are needed, since + binds tighter than ?:. A set
        // read from a file gives, for example, <qarn.SequenceSet of 2 records from a.fa>.
        return "<qarn.SequenceSet of " + std::to_string(s.size()) + " records" +
               (s.source().empty() ? "" : " from " + s.source()) + ">";
      }, "Its number of records and the path read.");

  m.def("read_fasta", &ReadSet, py::arg("path"),
        "Reads a FASTA or FASTQ file, plain or gzip, into a SequenceSet (SequenceSet.read).");

  py::class_<qarn::Alignment>(m, "Alignment",
                              "One local alignment; coordinates 0-based, end-exclusive, on the forward strand "
                              "of each record, as PAF counts them.")
      .def_readonly("query_record", &qarn::Alignment::query_record, "0-based record of the query set.")
      .def_readonly("query_name", &qarn::Alignment::query_name, "Name of the query record.")
      .def_readonly("query_length", &qarn::Alignment::query_length, "Length of the query record.")
      .def_readonly("query_start", &qarn::Alignment::query_start, "Start on the query's forward strand, 0-based.")
      .def_readonly("query_end", &qarn::Alignment::query_end, "End on the query's forward strand, exclusive.")
      .def_property_readonly("strand", [](const qarn::Alignment &a) { return std::string(1, a.strand); },
                             "'+' the query's forward strand, '-' its reverse complement.")
      .def_readonly("subject_record", &qarn::Alignment::subject_record, "0-based record of the subject set.")
      .def_readonly("subject_name", &qarn::Alignment::subject_name, "Name of the subject record.")
      .def_readonly("subject_length", &qarn::Alignment::subject_length, "Length of the subject record.")
      .def_readonly("subject_start", &qarn::Alignment::subject_start, "Start on the subject, 0-based.")
      .def_readonly("subject_end", &qarn::Alignment::subject_end, "End on the subject, exclusive.")
      .def_readonly("score", &qarn::Alignment::score, "Substitution scores minus gap costs.")
      .def_readonly("evalue", &qarn::Alignment::evalue, "E-value.")
      .def_readonly("bit_score", &qarn::Alignment::bit_score, "Bit score.")
      .def_readonly("cigar", &qarn::Alignment::cigar, "Column path with =, X, I (query letter), D (subject letter).")
      .def_readonly("matches", &qarn::Alignment::matches, "Identical columns.")
      .def_readonly("columns", &qarn::Alignment::columns, "All columns.")
      .def_readonly("mismatches", &qarn::Alignment::mismatches, "Columns of two different letters.")
      .def_readonly("gap_openings", &qarn::Alignment::gap_openings, "Runs of I or of D.")
      .def_readonly("gap_letters", &qarn::Alignment::gap_letters, "Columns of a letter against a gap.")
      .def_readonly("secondary", &qarn::Alignment::secondary, "Reported beside the one-to-one set, outside it (one_to_one=2).")
      .def_property_readonly("identity", &qarn::Alignment::identity, "Identical columns over all columns.")
      .def("to_paf", [](const qarn::Alignment &a) { return a.paf; },
           "The line qarn -d paf writes for this alignment, without its line end.")
      .def("__str__", [](const qarn::Alignment &a) { return a.paf; }, "The PAF line (to_paf).")
      .def("__repr__", AlignmentRepr, "Its names, coordinates, strand and score.");

  // The attribute lambda_ has its underscore because lambda is a reserved word in Python. Each
  // pair of times is handed out as a new tuple, index 0 forward and index 1 reverse.
  py::class_<qarn::Statistics>(m, "Statistics", "The figures of the run report of one query record's search.")
      .def_readonly("query_record", &qarn::Statistics::query_record, "0-based record of the query set.")
      .def_readonly("lambda_", &qarn::Statistics::lambda, "Karlin-Altschul lambda.")
      .def_readonly("K", &qarn::Statistics::K, "Karlin-Altschul K.")
      .def_readonly("rho", &qarn::Statistics::rho, "Chaining bound rho.")
      .def_readonly("delta", &qarn::Statistics::delta, "Chaining bound delta.")
      .def_readonly("minimal_score", &qarn::Statistics::minimal_score, "Least score reported.")
      .def_readonly("seeds", &qarn::Statistics::seeds, "nb single seeds of the run report.")
      .def_readonly("chains_built", &qarn::Statistics::chains_built, "nb chains built.")
      .def_readonly("alignments_tested", &qarn::Statistics::alignments_tested, "nb alignments tested.")
      .def_readonly("alignments_detected", &qarn::Statistics::alignments_detected, "nb alignments detected.")
      .def_readonly("grouping_tests", &qarn::Statistics::grouping_tests, "nb grouping tests.")
      .def_readonly("alignments_grouped", &qarn::Statistics::alignments_grouped, "nb alignments grouped.")
      .def_readonly("alignments_found", &qarn::Statistics::alignments_found, "nb alignments found.")
      .def_property_readonly("chaining_time",
                             [](const qarn::Statistics &s) { return py::make_tuple(s.chaining_time[0], s.chaining_time[1]); },
                             "CPU seconds, (forward, reverse).")
      .def_property_readonly("alignment_time",
                             [](const qarn::Statistics &s) { return py::make_tuple(s.alignment_time[0], s.alignment_time[1]); },
                             "CPU seconds, (forward, reverse).")
      .def_property_readonly("postprocessing_time",
                             [](const qarn::Statistics &s) {
                               return py::make_tuple(s.postprocessing_time[0], s.postprocessing_time[1]);
                             },
                             "CPU seconds, (forward, reverse).")
      .def_readonly("time_spent", &qarn::Statistics::time_spent, "Wall-clock seconds.");

  // Reading .alignments converts the whole vector to a new Python list each time, so result[k] is
  // much cheaper than result.alignments[k] in a loop. The iterator from __iter__ points into the
  // vector itself, which is why keep_alive ties the Result's life to it.
  py::class_<qarn::Result>(m, "Result",
                           "What a search returns: the alignments (iterate over it, or .alignments), one "
                           "Statistics per query record searched, and the warnings.")
      .def_readonly("alignments", &qarn::Result::alignments, "The Alignment objects, in the program's order.")
      .def_readonly("statistics", &qarn::Result::statistics, "One Statistics per query record searched.")
      .def_readonly("warnings", &qarn::Result::warnings, "The warnings the program would write, in order.")
      .def("__len__", [](const qarn::Result &r) { return r.alignments.size(); }, "Number of alignments.")
      .def("__getitem__",
           [](const qarn::Result &r, long k) {
             // The count is made signed so that it can be added to and compared with a negative k;
             // against an unsigned size, -1 would count as a huge number.
             const long n = long(r.alignments.size());
             // With 3 alignments, -1 becomes 2, the last one, and -4 becomes -1, which the next
             // test refuses.
             if (k < 0) k += n;
             // Tested after the shift, so one check serves both signs. An empty result refuses
             // every index.
             if (k < 0 || k >= n) throw py::index_error("alignment index out of range");
             // The lambda returns by value, so Python gets a copy that stays valid after the
             // Result is gone.
             return r.alignments[size_t(k)];
           },
           "The alignment at an index (negative from the end).")
      .def("__iter__", [](const qarn::Result &r) { return py::make_iterator(r.alignments.begin(), r.alignments.end()); },
           py::keep_alive<0, 1>(), "The alignments in order.")
      .def("to_paf", [](const qarn::Result &r) {
        std::string text;
        // The stored line has no line end, so one is added after each, the last included; no
        // alignments give an empty string.
        for (const qarn::Alignment &a : r.alignments) text += a.paf + "\n";
        return text;
      }, "The report qarn -d paf writes: one line per alignment.");

  // The constructor takes keywords alone, so a positional argument is refused. No option is bound
  // as an attribute: other settings need another Aligner, while one object can serve many
  // searches.
  py::class_<qarn::Aligner>(m, "Aligner",
                            "The options of a search, as keywords named after the program's options: preset, "
                            "alpha, indels, mutations, minimum_score_seeds, matrix, tandems, xdrop, nb_output, "
                            "gaps=(open, extend), costs=(match, transition, transversion, other), window_min, "
                            "window_max, window, expectation, lambda_k=(lambda, K), reverse, patterns, entropy, "
                            "hash_size, hash_elements, threads, eqx, cs, join, one_to_one, and progress, a callable taking "
                            "(strand, fraction). A value the program refuses raises qarn.Error when a search "
                            "starts.")
      .def(py::init([](const py::kwargs &keywords) { return qarn::Aligner(OptionsFrom(keywords)); }),
           "An aligner with the options given as keywords (see the class); an unknown keyword or a value of "
           "the wrong type raises TypeError.")
      .def("align", &Align, py::arg("query"), py::arg("subject") = py::none(), py::arg("record") = py::none(),
           "Aligns query (a str or a SequenceSet) with subject (the same; None: query with itself, as the "
           "program run on one file). record: the 0-based query record, or None for every record one after "
           "another. Returns a Result; the GIL is released while the search runs.");

  // Asked of the library itself, so the module keeps no version number of its own to update.
  m.attr("__version__") = qarn::version();
}
