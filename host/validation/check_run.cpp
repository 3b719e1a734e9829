/*
 * Each check drives one CheckRun: load() brings up a fresh Host, the check calls the module
 * through it, and takeFindings() drains what the host noted into two Tally lists, failures and
 * warnings. result() then folds those lists, any skip reason and the unloadable flag into a
 * CheckResult. Nothing else works before load() succeeds, because host stays null until then. The
 * free helpers below share that host: makePair and openSession build the two objects, or skip the
 * check through skipWithoutSide, and closeSession closes whichever halves are still open.
 */
#include "check_run.h"

#include <tuple>

namespace nwhost {

namespace {

// Only leading spaces are removed; a line made only of spaces has no non-space character, so it
// comes back unchanged.
std::string trimmed(const std::string &line) {
    const size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? line : line.substr(first);
}

} // namespace

// Lines are joined with a newline between them and none after the last; no details gives an empty
// text.
std::string CheckResult::detailText() const {
    std::string text;
    for (const std::string &detail : details)
        text += (text.empty() ? "" : "\n") + detail;
    return text;
}

// Assigning to host destroys any host loaded earlier in this run. The listener hears loadBegun and
// loadFinished whether or not loading works, and the log is watched only after a successful load.
Host *CheckRun::load() {
    std::string error;
    if (options.listener != nullptr)
        options.listener->loadBegun(options.libraryPath);
    host = Host::load(options.libraryPath, error);
    if (options.listener != nullptr)
        options.listener->loadFinished();
    if (host == nullptr) {
        fail(error);
        unloadable = true;
        return nullptr;
    }
    host->log().watch(options.listener);
    return host.get();
}

// The first detail seen for a key is the one kept; later ones only raise its count. After 8
// distinct keys, new keys go to unlisted, so their repeats are not counted. For example, 10
// distinct findings, with the ninth seen three times, give 8 entries and "(2 more)".
void CheckRun::Tally::note(const std::string &detail, const std::string &key) {
    const std::string &same = key.empty() ? detail : key;
    for (Entry &entry : entries)
        if (entry.key == same) {
            ++entry.count;
            return;
        }
    if (entries.size() < mostListed)
        entries.push_back({detail, same, 1});
    else
        unlisted.insert(same);
}

std::vector<std::string> CheckRun::Tally::lines() const {
    std::vector<std::string> result;
    for (const Entry &entry : entries)
        result.push_back(entry.count == 1 ? entry.detail
                                          : entry.detail + " (seen " + std::to_string(entry.count) + " times)");
    if (!unlisted.empty())
        result.push_back("(" + std::to_string(unlisted.size()) + " more)");
    return result;
}

// faults is read before the lists are drained, and warnings never set it. Clearing the host's
// lists afterwards means the next call sees only what was noted since.
bool CheckRun::takeFindings(const std::string &during) {
    if (host == nullptr)
        return false;
    const bool faults = !host->violations().empty() || !host->misuses().empty();
    const std::string prefix = during.empty() ? "" : during + ": ";
    takeEach(failures, host->violations(), host->violationCalls(), prefix, "");
    takeEach(failures, host->misuses(), host->misuseCalls(), prefix, "host misuse: ");
    takeEach(warnings, host->warnings(), host->warningCalls(), prefix, "");
    host->clearFindings();
    return faults;
}

// A finding repeats when the host noted the same line again, whatever the
// step or call it came with.
void CheckRun::takeEach(Tally &tally, const std::vector<std::string> &lines, const std::vector<std::string> &calls,
                        const std::string &prefix, const std::string &tag) {
    // calls is indexed in step with lines. The key keeps the tag, so a misuse and a violation with
    // the same text stay as separate entries.
    for (size_t i = 0; i < lines.size(); ++i)
        tally.note(prefix + tag + lines[i] + (calls[i].empty() ? "" : " [last call: " + trimmed(calls[i]) + "]"),
                   tag + lines[i]);
}

// Failures win over a skip, so a skipped check that also failed reports Failed. On a skip, details
// can only be empty here, and the reason becomes the one detail.
CheckResult CheckRun::result(const std::string &name) const {
    CheckResult r{name, Outcome::Passed, failures.lines(), warnings.lines(), unloadable};
    if (!failures.empty())
        r.outcome = Outcome::Failed;
    else if (!skipReason.empty()) {
        r.outcome = Outcome::Skipped;
        r.details = {skipReason};
    }
    return r;
}

// Characters are checked before length, so a control character is reported even in an unterminated
// text. Reaching limit without a NUL fails, so the longest accepted text is limit - 1 bytes: with
// limit 4, "abc" passes and "abcd" does not.
bool printableText(const char *text, size_t limit, std::string &problem) {
    if (text == nullptr) {
        problem = "is null";
        return false;
    }
    size_t length = 0;
    for (; length < limit && text[length] != '\0'; ++length) {
        const auto c = static_cast<unsigned char>(text[length]);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
            problem = "holds the control character " + hexWord(c) + " at " + std::to_string(length);
            return false;
        }
    }
    if (length == limit) {
        problem = "is not terminated within " + std::to_string(limit) + " bytes";
        return false;
    }
    if (length == 0) {
        problem = "is empty";
        return false;
    }
    return true;
}

// The host's findings are cleared so that faults noted while making the object are not counted
// against this check.
void skipWithoutSide(CheckRun &run, const std::string &side) {
    run.skip("the library makes no " + side + " object that the host accepts (see the make-module check)");
    run.host->clearFindings();
}

// If either half is missing, the one that was made is closed and an empty Session is returned;
// callers test gui for null.
Session makePair(CheckRun &run) {
    Session s;
    std::tie(s.audio, s.gui) = run.host->createPair();
    if (s.audio == nullptr || s.gui == nullptr) {
        skipWithoutSide(run, s.audio == nullptr ? "audio" : "GUI");
        closeSession(s);
        return {};
    }
    return s;
}

// The GUI object is initialised before the audio object opens, and then the messages are
// delivered.
Session openSession(CheckRun &run) {
    Session s = makePair(run);
    if (s.gui == nullptr)
        return s;
    s.gui->initialise();
    s.audio->open();
    run.host->deliverMessages();
    return s;
}

// Only halves that report isOpen are closed, so an empty or already closed Session gets no close
// call.
void closeSession(Session &s) {
    if (s.audio != nullptr && s.audio->isOpen())
        s.audio->close();
    if (s.gui != nullptr && s.gui->isOpen())
        s.gui->close();
}

} // namespace nwhost
