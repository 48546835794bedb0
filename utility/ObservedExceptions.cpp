/*
 * Routes reports of exceptions to one replaceable observer and developer text to one replaceable
 * log, both process-wide and both writing to stderr by default. NotifyCaughtException sorts a
 * caught exception into these two channels, and the recorder swaps both for its own lists while it
 * lives. Calls to either channel are wrapped so that a throwing callback falls back to the
 * default.
 */
#include "ObservedExceptions.h"

#include <cstdio>

namespace {

// With id "E1", unit "U", routine "Run" and arguments "a" and "b" this gives "E1 (U, Run): a, b";
// without arguments it ends at the bracket.
std::string Format(const std::string& id, const std::string& unit, const std::string& routine,
                   const std::vector<std::string>& args) {
  std::string s = id + " (" + unit + ", " + routine + ")";
  if (!args.empty()) {
    s += ":";
    for (std::size_t i = 0; i < args.size(); ++i) s += (i ? ", " : " ") + args[i];
  }
  return s;
}

void DefaultObserver(const std::string& id, const std::string& unit, const std::string& routine,
                     const std::vector<std::string>& args) {
  std::fprintf(stderr, "%s\n", Format(id, unit, routine, args).c_str());
}

// A static inside the function is built on first use, so reports made during static initialization
// already find an observer.
TExceptionObserver& Observer() {
  static TExceptionObserver o = DefaultObserver;
  return o;
}

void DefaultLog(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

TExceptionLog& Log() {
  static TExceptionLog log = DefaultLog;
  return log;
}

}  // namespace

EObservedException::EObservedException(std::string id, std::string unitName, std::string routineName,
                                       std::vector<std::string> args)
    : Id(std::move(id)), UnitName(std::move(unitName)), RoutineName(std::move(routineName)), Args(std::move(args)) {
  // Reads the members, because the parameters have been moved from. The text is built once, so
  // later changes to the public fields do not show in what().
  text_ = Format(Id, UnitName, RoutineName, Args);
}

void EObservedException::NotifyExceptionObserver() const {
  DoNotifyExceptionObserver(Id, UnitName, RoutineName, Args);
}

TExceptionObserver SetExceptionObserver(TExceptionObserver observer) {
  TExceptionObserver previous = Observer();
  Observer() = observer ? std::move(observer) : TExceptionObserver(DefaultObserver);
  return previous;
}

void DoNotifyExceptionObserver(const std::string& id, const std::string& unitName, const std::string& routineName,
                               const std::vector<std::string>& args) {
  // The observer must never let a report become a second failure.
  try {
    Observer()(id, unitName, routineName, args);
  } catch (...) {
    DefaultObserver(id, unitName, routineName, args);
  }
}

void NotifyExceptionObserver(const std::string& id, const std::string& unitName, const std::string& routineName,
                             const std::vector<std::string>& args) {
  DoNotifyExceptionObserver(id, unitName, routineName, args);
}

TExceptionLog SetExceptionLog(TExceptionLog log) {
  TExceptionLog previous = Log();
  Log() = log ? std::move(log) : TExceptionLog(DefaultLog);
  return previous;
}

void LogToExceptionObserver(const std::string& line) {
  try {
    Log()(line);
  } catch (...) {
    DefaultLog(line);
  }
}

void NotifyCaughtException(const std::exception_ptr& caught, const std::string& unitName,
                           const std::string& routineName) {
  constexpr const char* kInternal = "OEGeneral_InternalError";
  try {
    // Rethrowing is the way to reach the type behind an exception_ptr; the own class must be
    // caught before std::exception, its base.
    std::rethrow_exception(caught);
  } catch (const EObservedException& e) {
    e.NotifyExceptionObserver();
  } catch (const std::exception& e) {
    // The message keeps its form; the foreign text is for the developer.
    LogToExceptionObserver(Format(kInternal, unitName, routineName, {e.what()}));
    DoNotifyExceptionObserver(kInternal, unitName, routineName, {});
  } catch (...) {
    LogToExceptionObserver(Format(kInternal, unitName, routineName, {"an exception of unknown type"}));
    DoNotifyExceptionObserver(kInternal, unitName, routineName, {});
  }
}

// Both callbacks hold this, so the recorder must outlive their installation.
TExceptionRecorder::TExceptionRecorder() {
  previous_ = SetExceptionObserver([this](const std::string& id, const std::string& unit, const std::string& routine,
                                          const std::vector<std::string>& args) {
    Entries.push_back({id, unit, routine, args});
  });
  previousLog_ = SetExceptionLog([this](const std::string& line) { LogLines.push_back(line); });
}

TExceptionRecorder::~TExceptionRecorder() {
  // Puts back what was installed at construction; nested recorders must therefore end in reverse
  // order.
  SetExceptionObserver(previous_);
  SetExceptionLog(previousLog_);
}
