// Adapter between the kernels and R's session: interrupt checks and console
// output.
#include "base/interrupt.h"

#include <R.h>
#include <R_ext/Print.h>
#include <R_ext/Utils.h>
#include <Rinternals.h>

#include <cstdarg>

namespace {
void check_interrupt(void*) { R_CheckUserInterrupt(); }
}  // namespace

// R_ToplevelExec runs the check in its own context, so a pending interrupt
// unwinds only that context and is reported here as FALSE.
bool interrupt_pending() { return R_ToplevelExec(check_interrupt, nullptr) == FALSE; }

void console_printf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  Rvprintf(format, ap);
  va_end(ap);
}

void console_error(const char* text) { REprintf("%s", text); }
