/*
 * Claims the process's standard output for modhost alone. Construction flushes std::cout and
 * stdout, duplicates descriptor 1, then points descriptor 1 (and, on Windows, the standard output
 * handle) at standard error, so that anything else printing to standard output lands on standard
 * error. modhost then writes to the duplicate through LineBuffer, which holds text until a newline
 * and writes whole lines. Destruction writes out any unfinished line and closes the duplicate.
 * inUse publishes that duplicate for modhostOutputDescriptor while it is open.
 */
#include "standard_output.h"

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

namespace modhost {

namespace {

#ifdef _WIN32
int duplicate(int descriptor) { return _dup(descriptor); }
void moveStandardOutputToError() {
    _dup2(2, 1);
    SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
}
bool writeAll(int descriptor, const char *text, size_t size) {
    while (size > 0) {
        // _write takes an unsigned count and returns an int. Zero or an error stops the loop with
        // false.
        const int wrote = _write(descriptor, text, static_cast<unsigned>(size));
        if (wrote <= 0)
            return false;
        text += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}
void closeDescriptor(int descriptor) { _close(descriptor); }
#else
int duplicate(int descriptor) { return dup(descriptor); }
void moveStandardOutputToError() { dup2(2, 1); }
bool writeAll(int descriptor, const char *text, size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(descriptor, text, size);
        // An interrupted write is retried. Any other failure, or a write of zero bytes, returns
        // false.
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        text += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}
void closeDescriptor(int descriptor) { close(descriptor); }
#endif

// This is -1 before any StandardOutput exists, after one is destroyed, and when taking the
// descriptor failed.
int inUse = -1;

int takeStandardOutput() {
    // Flushing first sends text already buffered for standard output to the real standard output
    // before descriptor 1 is redirected.
    std::cout.flush();
    std::fflush(stdout);
    const int descriptor = duplicate(1);
    // If dup fails, nothing is redirected and -1 is returned, so stream() falls back to std::cout.
    if (descriptor >= 0)
        moveStandardOutputToError();
    return descriptor;
}

} // namespace

StandardOutput::StandardOutput()
    : descriptor(takeStandardOutput()), buffer(descriptor), lines(&buffer), fallback(std::cout) {
    inUse = descriptor;
}

StandardOutput::~StandardOutput() {
    if (descriptor < 0)
        return;
    // inUse is cleared before the final flush and close, so the descriptor is no longer published
    // while it is being closed.
    inUse = -1;
    lines.flush();
    closeDescriptor(descriptor);
}

int modhostOutputDescriptor() noexcept { return inUse; }

StandardOutput::LineBuffer::int_type StandardOutput::LineBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char character = traits_type::to_char_type(c);
    // Routing a single character through xsputn gives it the same line-at-a-time handling.
    xsputn(&character, 1);
    return c;
}

std::streamsize StandardOutput::LineBuffer::xsputn(const char *text, std::streamsize count) {
    pending.append(text, static_cast<size_t>(count));
    const size_t lastLineEnd = pending.rfind('\n');
    // With pending "ab\ncd", this writes "ab\n" and keeps "cd" until its newline arrives or sync
    // is called.
    if (lastLineEnd != std::string::npos)
        write(lastLineEnd + 1);
    return count;
}

int StandardOutput::LineBuffer::sync() {
    // This writes everything pending, including an unfinished line, as std::flush does.
    write(pending.size());
    return 0;
}

void StandardOutput::LineBuffer::write(size_t end) {
    writeAll(descriptor, pending.data(), end);
    pending.erase(0, end);
}

} // namespace modhost
