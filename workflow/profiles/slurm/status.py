#!/usr/bin/env python3
"""Snakemake's cluster-status command for SLURM: prints running, success or
failed for the batch job whose id sbatch --parsable printed.

Without it Snakemake learns of a job's end only from the job itself, so a
job that SLURM ends (its time limit, scancel, out of memory, a failed node)
leaves the workflow waiting for ever. The state comes from the accounting
(sacct) where the cluster keeps it, else from the controller (scontrol show
job), which remembers a finished job for a few minutes (MinJobAge). A job
that ended other than by completing is described on standard error, which
Snakemake shows next to its own error message.

    status.py JOBID[;CLUSTER]
"""
import subprocess
import sys

# The states of a job that has not ended yet.
WAITING = {
    "PENDING", "CONFIGURING", "RUNNING", "COMPLETING", "SUSPENDED", "STOPPED",
    "REQUEUED", "REQUEUE_FED", "REQUEUE_HOLD", "RESIZING", "SIGNALING",
    "STAGE_OUT", "RESV_DEL_HOLD", "POWER_UP_NODE", "UPDATE_DB",
}

# What an end other than COMPLETED means, in words.
ENDS = {
    "TIMEOUT": "it reached its time limit (raise the rule's runtime)",
    "CANCELLED": "it was cancelled",
    "OUT_OF_MEMORY": "it ran out of memory (raise the rule's mem_mb)",
    "FAILED": "its script ended with a non-zero status or was killed (above its memory?)",
    "NODE_FAIL": "its node failed",
    "BOOT_FAIL": "its node failed to boot",
    "DEADLINE": "it missed its deadline",
    "PREEMPTED": "it was preempted",
    "REVOKED": "it was revoked",
    "SPECIAL_EXIT": "it was held after a special exit",
}


def run(command):
    """The finished command, or None when it is missing or does not end."""
    try:
        return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              universal_newlines=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        return None


def accounting_state(job, cluster):
    """The job's state in the accounting ("CANCELLED by 0" is cut to its
    first word), or None where there is no accounting or no record yet."""
    command = ["sacct", "--noheader", "--parsable2", "--allocations",
               "--format=State", "--jobs", job]
    if cluster:
        command += ["--clusters", cluster]
    done = run(command)
    states = done.stdout.split() if done and done.returncode == 0 else []
    return states[0] if states else None


def controller_state(job, cluster):
    """The job's state and reason in the controller: (None, None) when it does
    not know the job, ("", "") when it cannot be asked."""
    command = ["scontrol", "--oneliner", "show", "job", job]
    if cluster:
        command[1:1] = ["--clusters", cluster]
    done = run(command)
    if done is None:
        return "", ""
    if done.returncode != 0:
        if "Invalid job id" in done.stderr:
            return None, None
        return "", ""
    fields = dict(word.split("=", 1) for word in done.stdout.split() if "=" in word)
    return fields.get("JobState", ""), fields.get("Reason", "")


def status(job, cluster):
    state = accounting_state(job, cluster)
    reason = ""
    if state is None:
        state, reason = controller_state(job, cluster)
        if state is None:
            sys.stderr.write("SLURM job %s: neither the accounting nor the controller knows it;"
                             " taken as failed\n" % job)
            return "failed"
        if not state:
            # The controller does not answer now: ask again at the next poll.
            return "running"
    if state in WAITING:
        return "running"
    if state == "COMPLETED":
        return "success"
    words = ENDS.get(state, "")
    sys.stderr.write("SLURM job %s ended %s%s%s\n" % (
        job, state, ": " + words if words else "",
        " (reason: %s)" % reason if reason and reason != "None" else ""))
    return "failed"


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: status.py JOBID[;CLUSTER]\n")
        return 2
    job, _, cluster = sys.argv[1].partition(";")
    print(status(job, cluster))
    return 0


if __name__ == "__main__":
    sys.exit(main())
