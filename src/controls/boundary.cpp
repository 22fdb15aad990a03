/*
 * Keeps one error handler for the whole program: SetErrorHandler replaces it, and ReportError
 * passes it an error with its timing.
 */
#include "controls/boundary.h"

#include <QEvent>
#include <QtGlobal>

namespace {
TErrorHandler &Handler() {
  static TErrorHandler handler;
  return handler;
}
} // namespace

void SetErrorHandler(TErrorHandler handler) {
  Handler() = std::move(handler);
}

void ReportError(const std::exception &error, TReportTiming timing) {
  // Calling an empty std::function would itself throw, so it is tested first.
  if (Handler())
    Handler()(error, timing);
  else
    qWarning("%s", error.what());
}

TReportTiming TimingFor(const QEvent *event) {
  switch (event->type()) {
  case QEvent::FocusIn:
  case QEvent::FocusOut:
  case QEvent::FocusAboutToChange:
  case QEvent::Paint:
    return TReportTiming::AfterEvent;
  default:
    return TReportTiming::Now;
  }
}
