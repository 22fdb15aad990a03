#pragma once
// The boundary between the toolkit and the program's own code. Qt's event and signal
// machinery may not be unwound by an exception, so every handler that Qt calls (a slot, an
// event filter, an overridden event handler) runs its body through Guard: an error the
// program raises ends that handler there and goes to the application's error handling,
// never through Qt's frames. (Painting and size hints, which call nothing but Qt, need no
// guard.)

#include <exception>
#include <functional>
#include <utility>

class QEvent;

// When the error box may be shown: at once, or after the event being handled, when that
// event is a focus change or a paint (no modal loop may run inside the toolkit's own work).
enum class TReportTiming { Now, AfterEvent };

// The application's error handling; installed once by the application object. Without one
// an error is written to the log as a warning.
using TErrorHandler = std::function<void(const std::exception &error, TReportTiming timing)>;
void SetErrorHandler(TErrorHandler handler);

// Hands an error to the application's error handling.
void ReportError(const std::exception &error, TReportTiming timing = TReportTiming::Now);

// AfterEvent for a focus change or a paint, else Now.
TReportTiming TimingFor(const QEvent *event);

// Runs a handler's body; an error it raises ends it and is reported.
template <typename F> void Guard(F &&body, TReportTiming timing = TReportTiming::Now) noexcept {
  try {
    std::forward<F>(body)();
  } catch (const std::exception &error) {
    ReportError(error, timing);
  }
}

// The same for a handler that answers Qt (an event filter, event()): fallback when it raised.
template <typename R, typename F>
R Guard(R fallback, F &&body, TReportTiming timing = TReportTiming::Now) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (const std::exception &error) {
    ReportError(error, timing);
  }
  return fallback;
}

// A slot for connect() that runs its callable through Guard. It takes as many of the
// signal's arguments as the callable does, as a plain functor slot would.
template <typename F> struct TGuardedSlot {
  F Slot;
  template <typename... A>
  auto operator()(A &&...args) const
      -> decltype(std::declval<const F &>()(std::forward<A>(args)...), void()) {
    Guard([&] { Slot(std::forward<A>(args)...); });
  }
};
template <typename F> TGuardedSlot<F> Guarded(F slot) {
  return {std::move(slot)};
}
