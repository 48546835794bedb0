// The system's one exception class and the process-wide observer that shows or records caught exceptions.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

class EObservedException : public std::exception {
 public:
  EObservedException(std::string id, std::string unitName, std::string routineName,
                     std::vector<std::string> args = {});

  std::string Id;
  std::string UnitName;
  std::string RoutineName;
  std::vector<std::string> Args;

  // "Id (Unit, Routine): arg1, arg2"
  const char* what() const noexcept override { return text_.c_str(); }
  // Hands this exception to the process-wide observer.
  void NotifyExceptionObserver() const;

 private:
  std::string text_;
};

// The observer receives (Id, UnitName, RoutineName, Args). The default one writes the message to stderr.
using TExceptionObserver =
    std::function<void(const std::string& id, const std::string& unitName, const std::string& routineName,
                       const std::vector<std::string>& args)>;

// Installs an observer and returns the previous one; an empty function restores the default.
TExceptionObserver SetExceptionObserver(TExceptionObserver observer);

// Report without raising.
void NotifyExceptionObserver(const std::string& id, const std::string& unitName, const std::string& routineName,
                             const std::vector<std::string>& args);
void DoNotifyExceptionObserver(const std::string& id, const std::string& unitName, const std::string& routineName,
                               const std::vector<std::string>& args);

// The observer's log: lines for developers that are no message of the system (the text of a foreign exception).
// The default log writes each line to stderr.
using TExceptionLog = std::function<void(const std::string& line)>;
// Installs a log and returns the previous one; an empty function restores the default.
TExceptionLog SetExceptionLog(TExceptionLog log);
// Writes one line to the log; a log that fails falls back to stderr.
void LogToExceptionObserver(const std::string& line);

// The handler that goes on: call inside a catch block with the caught exception. An EObservedException is notified
// as it is; any other is reported as "OEGeneral_InternalError" with the given unit and routine and no arguments,
// and its text (what()) goes to the observer's log as "OEGeneral_InternalError (Unit, Routine): text".
void NotifyCaughtException(const std::exception_ptr& caught, const std::string& unitName,
                           const std::string& routineName);

// Runs f and hands whatever it raises to NotifyCaughtException: for handlers the event loop runs, from which nothing
// may escape into Qt.
template <class F>
void GuardedCall(const std::string& unitName, const std::string& routineName, F&& f) {
  try {
    f();
  } catch (...) {
    NotifyCaughtException(std::current_exception(), unitName, routineName);
  }
}

// Records every notification and log line while alive (tests).
class TExceptionRecorder {
 public:
  struct Entry {
    std::string Id, UnitName, RoutineName;
    std::vector<std::string> Args;
  };
  TExceptionRecorder();
  ~TExceptionRecorder();
  TExceptionRecorder(const TExceptionRecorder&) = delete;
  TExceptionRecorder& operator=(const TExceptionRecorder&) = delete;
  std::vector<Entry> Entries;
  std::vector<std::string> LogLines;  // what went to the observer's log meanwhile

 private:
  TExceptionObserver previous_;
  TExceptionLog previousLog_;
};
