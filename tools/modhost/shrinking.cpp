/*
 * Shrinks a failing sequence of host actions. failureOf reduces a child's ending and reported
 * violations to a Failure whose detail has each run of digits replaced by '#', so that two runs
 * differing only in numbers count as the same failure. shrink replays candidate sequences through
 * a Replayer and keeps a candidate only when its Failure equals the one being chased. It first
 * drops chunks of steps, then swaps single steps for the shorter forms simplerActions offers. All
 * of this stops at a deadline, and stepTexts writes the kept actions back out as step texts.
 */
#include "shrinking.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <string>

#include "commands.h"
#include "host_actions.h"

namespace modhost {

namespace {

// A number's simpler spellings: 0, then 1 with its sign, then its integer part.
std::vector<std::string> simplerNumbers(const std::string &text) {
    // strtod must consume the whole text. An empty text, trailing characters or a NaN leave "0" as
    // the only simpler spelling.
    char *end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || std::isnan(number))
        return {"0"};
    // For example, "-3.7" gives "0", "-1" and "-3", since the cast truncates toward zero. "inf"
    // stops after "0" and "1".
    std::vector<std::string> numbers{"0", number < 0 ? "-1" : "1"};
    // The bound keeps the cast to long long in range. Spellings longer than the original are
    // dropped later by simplerActions.
    if (std::isfinite(number) && std::abs(number) < 1e15)
        numbers.push_back(std::to_string(static_cast<long long>(number)));
    return numbers;
}

} // namespace

// A crash, hang or exit reads as its name followed by " in " and the operation, or as the bare
// name when the detail is empty. A silent child, for instance, shows as just "hang".
std::string Failure::describe() const {
    const std::string where = detail.empty() ? "" : " in " + detail;
    switch (outcome) {
    case Outcome::None:
        return "no failure";
    case Outcome::Violation:
        return "violation: " + detail;
    case Outcome::Error:
        return "error: " + detail;
    case Outcome::Crash:
    case Outcome::Hang:
    case Outcome::Exit:
        break;
    }
    return name() + where;
}

// Each maximal run of digits becomes a single '#', so "x 12 at 3.5" becomes "x # at #.#".
std::string withoutNumbers(std::string_view text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (!digit)
            result += text[i];
        else if (i == 0 || !(text[i - 1] >= '0' && text[i - 1] <= '9'))
            result += '#';
    }
    return result;
}

const char *Failure::name() const noexcept {
    switch (outcome) {
    case Outcome::Crash:
        return "crash";
    case Outcome::Hang:
        return "hang";
    case Outcome::Exit:
        return "exit";
    case Outcome::Violation:
        return "violation";
    case Outcome::Error:
        return "error";
    case Outcome::None:
        break;
    }
    return "none";
}

// For a closed child, the first violation outranks the exit code. A missing "exitCode" defaults to
// 1, so it counts as an error. A silent child becomes a Hang with an empty detail, so it never
// equals a hang inside a named call.
Failure failureOf(const ChildVerdict &verdict, const std::vector<std::string> &violations) {
    using Kind = ChildVerdict::Kind;
    switch (verdict.kind) {
    case Kind::Closed: {
        if (!violations.empty())
            return {Failure::Outcome::Violation, withoutNumbers(violations.front())};
        if (verdict.closing.value("exitCode", 1) == 0)
            return {};
        return {Failure::Outcome::Error, withoutNumbers(verdict.closing.value("error", ""))};
    }
    case Kind::Crashed:
        return {Failure::Outcome::Crash, verdict.operation()};
    case Kind::Hung:
        return {Failure::Outcome::Hang, verdict.operation()};
    case Kind::Silent:
        return {Failure::Outcome::Hang, ""};
    case Kind::Exited:
        return {Failure::Outcome::Exit, verdict.operation()};
    case Kind::NotStarted:
        break;
    }
    // Only NotStarted reaches this point, giving an Error that carries the verdict's own
    // description.
    return {Failure::Outcome::Error, verdict.describe()};
}

// Throws a moduleError instead of returning when Action::parse rejects the text, ending the
// command.
nwhost::Action announcedAction(const std::string &step) {
    std::string error;
    std::optional<nwhost::Action> action = nwhost::Action::parse(step, error);
    if (!action)
        throw moduleError("a child announced the step '" + step + "', which does not read back: " + error);
    return *std::move(action);
}

Failure RunReplayer::replay(const std::vector<nwhost::Action> &actions) {
    std::vector<std::string> violations;
    const ChildVerdict verdict = replaySteps(library, timeoutSeconds, actions, violations);
    return failureOf(verdict, violations);
}

std::vector<nwhost::Action> simplerActions(const nwhost::Action &action) {
    using Kind = nwhost::Action::Kind;
    std::vector<nwhost::Action> candidates;
    // Each candidate is a copy of the action with one edit applied. A Recreate action gets no
    // candidates.
    const auto with = [&](auto change) {
        nwhost::Action simpler = action;
        change(simpler);
        candidates.push_back(simpler);
    };
    switch (action.kind) {
    case Kind::Set:
        for (const std::string &number : simplerNumbers(action.valueText))
            with([&](nwhost::Action &a) { a.valueText = number; });
        break;
    case Kind::List:
    case Kind::Message:
        with([](nwhost::Action &a) { a.content.clear(); });
        // Halves the text, rounding down: 5 characters become 2.
        with([](nwhost::Action &a) { a.content.resize(a.content.size() / 2); });
        with([](nwhost::Action &a) {
            if (!a.content.empty())
                a.content.pop_back();
        });
        with([](nwhost::Action &a) {
            if (!a.content.empty())
                a.content.erase(0, 1);
        });
        break;
    case Kind::Process:
        with([](nwhost::Action &a) { a.blocks = 1; });
        break;
    case Kind::Event:
        with([](nwhost::Action &a) { a.int1 = a.int2 = 0; });
        with([](nwhost::Action &a) { a.int2 = 0; });
        with([](nwhost::Action &a) { a.int1 = 0; });
        break;
    case Kind::Opcode:
        with([](nwhost::Action &a) {
            a.index = a.value = 0;
            a.optBits = 0;
        });
        with([](nwhost::Action &a) { a.optBits = 0; });
        with([](nwhost::Action &a) { a.value = 0; });
        // Keeps only the sign of the value, so -7 becomes -1.
        with([](nwhost::Action &a) { a.value = a.value < 0 ? -1 : a.value > 0 ? 1 : 0; });
        with([](nwhost::Action &a) { a.index = 0; });
        break;
    case Kind::Recreate:
        break;
    }
    // Each form once, and only if it is written shorter, so that shrinking ends.
    const size_t length = action.text().size();
    std::vector<nwhost::Action> simpler;
    for (const nwhost::Action &candidate : candidates)
        if (candidate.text().size() < length && std::find(simpler.begin(), simpler.end(), candidate) == simpler.end())
            simpler.push_back(candidate);
    return simpler;
}

// The steps are taken by value, worked on and returned. Every loop rechecks the deadline, so a
// short limit may return the sequence only partly shrunk. A candidate that fails differently, such
// as a crash in another call, is rejected.
std::vector<nwhost::Action> shrink(std::vector<nwhost::Action> steps, const Failure &failure, Replayer &replayer,
                                   double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    const auto timeLeft = [&] { return std::chrono::steady_clock::now() < deadline; };
    const auto stillFails = [&](const std::vector<nwhost::Action> &candidate) {
        return replayer.replay(candidate) == failure;
    };
    for (bool changed = true; changed && timeLeft();) {
        changed = false;
        // Chunks dropped, from half of the steps down to one step at a time.
        for (size_t chunk = std::max<size_t>(steps.size() / 2, 1); chunk >= 1 && timeLeft(); chunk /= 2) {
            for (size_t start = 0; start < steps.size() && timeLeft();) {
                std::vector<nwhost::Action> candidate(steps.begin(),
                                                   steps.begin() + static_cast<ptrdiff_t>(start));
                candidate.insert(candidate.end(),
                                 steps.begin() +
                                     static_cast<ptrdiff_t>(std::min(start + chunk, steps.size())),
                                 steps.end());
                // On success, start stays where it is, because the following steps have moved into
                // its place. Only a rejected chunk advances start.
                if (stillFails(candidate)) {
                    steps = std::move(candidate);
                    changed = true;
                } else
                    start += chunk;
            }
        }
        // Each step made simpler while a simpler form still fails.
        for (size_t index = 0; index < steps.size() && timeLeft(); ++index) {
            for (bool simplified = true; simplified && timeLeft();) {
                simplified = false;
                // The first simpler form that still fails replaces the step, and the same index is
                // tried again from that new form. Each accepted form is written shorter, so this
                // loop ends.
                for (const nwhost::Action &simpler : simplerActions(steps[index])) {
                    std::vector<nwhost::Action> candidate = steps;
                    candidate[index] = simpler;
                    // Checking the deadline before each replay skips the remaining forms without
                    // running a child once time is up.
                    if (!timeLeft() || !stillFails(candidate))
                        continue;
                    steps = std::move(candidate);
                    changed = simplified = true;
                    break;
                }
            }
        }
    }
    return steps;
}

std::vector<std::string> stepTexts(const std::vector<nwhost::Action> &actions) {
    std::vector<std::string> texts;
    for (const nwhost::Action &action : actions)
        texts.push_back(action.text());
    return texts;
}

} // namespace modhost
