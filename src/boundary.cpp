#include "boundary.h"

#include <R_ext/Utils.h>

namespace {
void check_interrupt(void*) { R_CheckUserInterrupt(); }
}  // namespace

// R_ToplevelExec runs the check in its own context, so a pending interrupt
// unwinds only that context and is reported here as FALSE.
bool interrupt_pending() { return R_ToplevelExec(check_interrupt, nullptr) == FALSE; }
