// What every conformance check is made of: the run of one check, with the
// host it drives and the faults it has seen, and what the checks share.
#ifndef NWHOST_CHECK_RUN_H
#define NWHOST_CHECK_RUN_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host.h"
#include "validator.h"

namespace nwhost {

// One run of one check: the host it drives and the faults it has seen.
class CheckRun {
public:
    explicit CheckRun(const ValidationOptions &options) : options(options) {}

    // The library, loaded afresh; null (and failed) when it cannot be loaded.
    Host *load() {
        std::string error;
        host = Host::load(options.libraryPath, error);
        if (host == nullptr)
            fail(error);
        return host.get();
    }

    void fail(const std::string &detail) {
        if (failures.size() < maxFailures)
            failures.push_back(detail);
        else
            ++unlisted;
    }

    void expect(bool ok, const std::string &detail) {
        if (!ok)
            fail(detail);
    }

    // Marks the check as not run, with the reason: it could not run, which
    // is not a fault of its own (another check reports the cause).
    void skip(const std::string &reason) { skipReason = reason; }

    // What the host has noted, as failures with the call each came with: the
    // module's violations, and the check's own misuse of the host, marked so.
    bool takeFindings(const std::string &during = {}) {
        if (host == nullptr || (host->violations().empty() && host->misuses().empty()))
            return false;
        const std::string prefix = during.empty() ? "" : during + ": ";
        takeEach(host->violations(), host->violationCalls(), prefix);
        takeEach(host->misuses(), host->misuseCalls(), prefix + "host misuse: ");
        host->clearFindings();
        return true;
    }

    bool failed() const noexcept { return !failures.empty(); }

    CheckResult result(const std::string &name) const {
        CheckResult r{name, Outcome::Passed, {}};
        if (!failures.empty()) {
            r.outcome = Outcome::Failed;
            for (const std::string &f : failures)
                r.detail += (r.detail.empty() ? "" : "\n") + f;
            if (unlisted > 0)
                r.detail += "\n(" + std::to_string(unlisted) + " more)";
        } else if (!skipReason.empty()) {
            r.outcome = Outcome::Skipped;
            r.detail = skipReason;
        }
        return r;
    }

    const ValidationOptions &options;
    std::unique_ptr<Host> host;

private:
    void takeEach(const std::vector<std::string> &lines, const std::vector<std::string> &calls,
                  const std::string &prefix) {
        for (size_t i = 0; i < lines.size(); ++i)
            fail(prefix + lines[i] + (calls[i].empty() ? "" : " [last call: " + trimmed(calls[i]) + "]"));
    }

    static std::string trimmed(const std::string &line) {
        const size_t first = line.find_first_not_of(' ');
        return first == std::string::npos ? line : line.substr(first);
    }

    static constexpr size_t maxFailures = 8;
    std::vector<std::string> failures;
    size_t unlisted = 0;
    std::string skipReason;
};

// True when `text` is a non-empty terminated text of fewer than `limit` bytes
// with no control character but line feed and tab; otherwise says why.
bool printableText(const char *text, size_t limit, std::string &problem);

// A GUI object paired with an audio object, both set up as the host does it.
struct Session {
    AudioObject *audio = nullptr;
    GuiObject *gui = nullptr;
};

// Both halves, made; empty, with the check skipped, when the library does not
// make both (the make-module check reports why).
Session makePair(CheckRun &run);
// Both halves, made and set up as the host does: the GUI object initialised,
// the audio object opened, its messages delivered. Empty as makePair.
Session openSession(CheckRun &run);
void closeSession(Session &s);

// Skips the check because the library makes no object of one half (`half`:
// "audio" or "GUI"); what the host noted about it is make-module's to report.
void skipWithoutHalf(CheckRun &run, const std::string &half);

// A word for every kind of value a plug can hold, the awkward ones included.
inline constexpr uint32_t interestingWords[] = {
    0,          1,          5,          0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0x3F800000, 0xBF800000,
    0x7F800000, 0xFF800000, 0x7FC00000, 0x7F800001, 0xFFC12345, 0x00000001, 0x41200000, 0x7149F2CA};

} // namespace nwhost

#endif
