// Interrupt checks and console output for the kernels, without R's headers
// (the adapter interrupt.cpp reaches R).
#ifndef DEREDOV_INTERRUPT_H
#define DEREDOV_INTERRUPT_H

// True when the user has asked to interrupt; never jumps out of C++.
bool interrupt_pending();

// Text on R's console (standard output), printf-style.
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text on R's error stream.
void console_error(const char* text);

#endif
