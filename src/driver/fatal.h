// The one way a run ends early: Fatal writes the message on standard error
// and ends the run with its exit status. Also the one writer of warnings,
// after which the run goes on. By default it ends the process;
// a program that runs whole searches in one process (tests, fuzzing
// harnesses) switches it to throwing FatalExit, which qarn_main catches and
// turns into its return value; a library search also captures the messages
// instead of writing them. Includes nothing of the other units.
#ifndef QARN_DRIVER_FATAL_H
#define QARN_DRIVER_FATAL_H

#include <exception>
#include <string>
#include <vector>

// Status that makes Fatal abort (SIGABRT) instead of exiting: a failed
// internal check, which a fuzzer must see as a crash. Never thrown.
constexpr int QARN_STATUS_ABORT = -1000;

// Thrown by Fatal in the throwing mode; the message is already written.
struct FatalExit {
  int status;
};

enum class FatalMode {
  kExit,   // end the process with the status: the program
  kThrow,  // throw FatalExit{status}: runs inside a longer-lived process
};

// Sets how Fatal ends a run (kExit until changed).
void SetFatalMode(FatalMode mode);
FatalMode GetFatalMode();

// Writes the printf-style message on standard error, then ends the run with
// status: exit, throw or abort. A caller that wrote its message in pieces
// itself (the usage screen) passes an empty format.
// Makes the calling thread the one that ends the process (in the exiting
// mode; a later caller from another thread blocks until the process has
// ended). Fatal calls it itself; an error that writes its message in pieces
// before calling Fatal calls it first, so that only one message is written.
void BeginFatal();

[[noreturn]] void Fatal(int status, const char *format, ...);

// How the routine of a thread that works for a search ended, in the
// throwing mode: a FatalExit is caught in the thread and kept, and the
// thread that joins it throws it again. The one helper of every such
// thread (the strand worker, the alignment workers, the record pool's
// workers, the scan's helpers).
// Another exception (std::bad_alloc of a container) is kept and thrown
// again the same way, in place of ending the process in the thread.
struct ThreadEnd {
  bool failed = false;       // the routine ended with FatalExit or another exception
  int status = 0;            // the FatalExit's status (255 for another exception)
  std::exception_ptr other;  // the other exception
  // Runs body, keeping the exception it throws; false when it threw one.
  template <typename Body>
  bool Run(Body &&body) {
    try {
      body();
      return true;
    } catch (const FatalExit &e) {
      failed = true;
      status = e.status;
    } catch (...) {
      failed = true;
      status = 255;
      other = std::current_exception();
    }
    return false;
  }
  // In the joining thread, once the thread is joined: the exception again.
  void Rethrow() const {
    if (other) std::rethrow_exception(other);
    if (failed) throw FatalExit{status};
  }
};

// Ends the run because a thread could not be created, status 1.
[[noreturn]] void RefuseThread();

// Writes "* Warning : ", the printf-style message and " \n" on standard
// error in one piece; the run goes on.
void WriteWarning(const char *format, ...);

// Writes the printf-style message on standard error as it is (a note of
// the command line); the run goes on.
void WriteNote(const char *format, ...);

// Capture of the messages (a library search): while it is on, Fatal,
// WriteWarning and WriteNote write nothing; the first fatal message is kept
// as the error, every other message as a warning, in the order written.
void SetMessageCapture(bool on);
bool CapturingMessages();
struct CapturedMessages {
  std::string error;                  // the message of the fatal error, empty when none
  std::vector<std::string> warnings;  // warnings and notes
};
// What was captured since capture was last set on; the record is emptied.
CapturedMessages TakeCapturedMessages();

#endif
