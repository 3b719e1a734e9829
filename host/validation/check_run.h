// What every conformance check is made of: the run of one check, with the
// host it drives and the faults it has seen, and what the checks share.
#ifndef NWHOST_CHECK_RUN_H
#define NWHOST_CHECK_RUN_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host.h"
#include "host_actions.h"
#include "validator.h"

namespace nwhost {

// One run of one check: the host it drives and the faults it has seen.
class CheckRun {
public:
    explicit CheckRun(const ValidationOptions &options) : options(options) {}

    // The library, loaded afresh; null (and failed) when it cannot be loaded.
    // Its calls are told to the listener, if there is one.
    Host *load();

    // A fault. One that repeats word for word (or, with `key`, whose key
    // repeats) is kept once, with a count.
    void fail(const std::string &detail, const std::string &key = {}) { failures.note(detail, key); }

    void expect(bool ok, const std::string &detail) {
        if (!ok)
            fail(detail);
    }

    // Marks the check as not run, with the reason: it could not run, which
    // is not a fault of its own (another check reports the cause).
    void skip(const std::string &reason) { skipReason = reason; }

    // A step of a long check begins, described with its input, and the host
    // action it takes, if it takes one.
    void step(const std::string &description, const std::string &action = {}) {
        if (options.listener != nullptr)
            options.listener->stepBegun(description, action);
    }

    // What the host has noted: the module's violations as failures, the
    // check's own misuse of the host as failures marked so, what the host
    // cannot judge as warnings; each with the call it came with. Whether
    // there was a failure among them.
    bool takeFindings(const std::string &during = {});

    bool failed() const noexcept { return !failures.empty(); }

    CheckResult result(const std::string &name) const;

    const ValidationOptions &options;
    std::unique_ptr<Host> host;

private:
    // Findings in the order first seen, each once, with how often it was seen.
    class Tally {
    public:
        void note(const std::string &detail, const std::string &key);
        bool empty() const noexcept { return entries.empty(); }
        std::vector<std::string> lines() const;

    private:
        struct Entry {
            std::string detail;
            std::string key;
            size_t count;
        };
        static constexpr size_t mostListed = 8;
        std::vector<Entry> entries;
        std::set<std::string> unlisted; // the keys of distinct findings beyond mostListed
    };

    void takeEach(Tally &tally, const std::vector<std::string> &lines, const std::vector<std::string> &calls,
                  const std::string &prefix, const std::string &tag);

    Tally failures;
    Tally warnings;
    std::string skipReason;
    bool unloadable = false;
};

// True when `text` is a non-empty terminated text of fewer than `limit` bytes
// with no control character but line feed and tab; otherwise says why.
bool printableText(const char *text, size_t limit, std::string &problem);

// Both halves, made; empty, with the check skipped, when the library does not
// make both (the make-module check reports why).
Session makePair(CheckRun &run);
// Both halves, made and set up as the host does: the GUI object initialised,
// the audio object opened, its messages delivered. Empty as makePair.
Session openSession(CheckRun &run);
void closeSession(Session &s);

// Skips the check because the library makes no object of one side (`side`:
// "audio" or "GUI"); what the host noted about it is make-module's to report.
void skipWithoutSide(CheckRun &run, const std::string &side);

} // namespace nwhost

#endif
