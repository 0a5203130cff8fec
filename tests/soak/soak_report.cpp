#include "soak/soak_report.h"

#include <cstdio>

namespace soak {

namespace {

// There is no default case, so a compiler that warns about unhandled enumerators points at an
// outcome added without a text. kCount ends up at the empty text. A text longer than 62 characters
// would push the table's count column out of line.
const char* OutcomeText(Outcome outcome) {
    switch (outcome) {
        case Outcome::kTakenAndTold: return "taken, host told 00, not reversed";
        case Outcome::kReversedUntold: return "taken and reversed, host never told 00";
        case Outcome::kNeverTaken: return "never taken at the gateway";
        case Outcome::kDiedAfterTheAnswer:
            return "taken, untold, kept: host died after the library had answered";
        case Outcome::kSettledUnanswered:
            return "taken, untold, kept: settle line before the library answered";
        case Outcome::kLostWithoutSettle: return "taken, untold, kept: no settle line";
        case Outcome::kReversedAfterTold: return "reversed although the host was told 00";
        case Outcome::kToldWithoutPayment: return "host told 00, never taken at the gateway";
        case Outcome::kCount: break;
    }
    return "";
}

void PrintKills(const std::vector<PaymentRecord>& records) {
    int kills = 0, byPhase[3] = {0, 0, 0}, endedFirst = 0, hung = 0;
    for (const PaymentRecord& record : records) {
        if (record.call.hung) ++hung;
        if (!record.call.killed) {
            // A kill was planned but the host ended before it came. Records planned as kNever are
            // only part of the "not killed" total.
            if (record.plan.phase != KillPhase::kNever) ++endedFirst;
            continue;
        }
        ++kills;
        // killedIn is used as an index, so the phases in which a kill can happen must have the
        // values 0 to 2, in the order the line below names them.
        ++byPhase[static_cast<int>(record.call.killedIn)];
    }
    printf(
        "kills: %d (%s %d, %s %d, %s %d); not killed: %zu, of which %d ended before "
        "their planned kill\n",
        kills, PhaseName(KillPhase::kBeforeRequest), byPhase[0], PhaseName(KillPhase::kWaiting),
        byPhase[1], PhaseName(KillPhase::kAfterReply), byPhase[2],
        records.size() - static_cast<size_t>(kills), endedFirst);
    if (hung > 0) printf("hosts that never ended (killed after 120 s): %d\n", hung);
}

void PrintLoss(const PaymentRecord& record) {
    const HostCall& call = record.call;
    printf("  payment %04d (%s): ", record.index, OutcomeText(record.outcome));
    if (call.killed) {
        printf("killed %.1f ms %s", call.killedAfterMs,
               call.killedIn == KillPhase::kBeforeRequest ? "after its start"
               : call.killedIn == KillPhase::kWaiting     ? "after its payment arrived"
                                                          : "after its answer went out");
    } else {
        printf("not killed");
    }
    printf(", response %s, settle line %s\n",
           record.payment.responsePrinted ? record.payment.respCode.c_str() : "none",
           record.payment.log.settleLine ? "yes" : "no");
}

}  // namespace

int PrintReport(const std::vector<PaymentRecord>& records, const LoopSummary& summary) {
    int counts[static_cast<int>(Outcome::kCount)] = {};
    for (const PaymentRecord& record : records) ++counts[static_cast<int>(record.outcome)];
    printf("\nkill loop, seed %u: %zu of %d payments in %.0f s\n", summary.seed, records.size(),
           summary.count, summary.seconds);
    printf(
        "learnt: %.0f ms from a host's start to its payment's arrival, %.1f ms from the "
        "answer to the host's end\n",
        summary.times.toArrivalMs, summary.times.tailMs);
    PrintKills(records);
    printf("\n| %-62s | %8s |\n|%s|%s|\n", "payment", "count", std::string(64, '-').c_str(),
           std::string(10, '-').c_str());
    int lost = 0;
    for (int i = 0; i < static_cast<int>(Outcome::kCount); ++i) {
        const Outcome outcome = static_cast<Outcome>(i);
        if (IsLoss(outcome)) lost += counts[i];
        const bool afterTheAnswer = outcome == Outcome::kDiedAfterTheAnswer;
        printf("| %-62s | %8d |%s\n", OutcomeText(outcome), counts[i],
               counts[i] == 0    ? ""
               : IsLoss(outcome) ? "  LOSS"
               : afterTheAnswer  ? "  lost after the answer"
                                 : "");
    }
    printf("| %-62s | %8d |\n", "damaged journal entries found", summary.damagedEntries);
    if (summary.notApproved > 0)
        printf("payments the gateway declined (none expected): %d\n", summary.notApproved);
    printf("journal entry left after the last call: %s\n", summary.entryLeft ? "yes" : "no");
    const int lostAfterAnswer = counts[static_cast<int>(Outcome::kDiedAfterTheAnswer)];
    printf(
        "\nlost by the library (the exit status): %d\n"
        "lost after the library had answered, its host killed before it could record the "
        "answer (not in the exit status): %d\n",
        lost, lostAfterAnswer);
    if (lost > 0) {
        printf("\npayments lost by the library:\n");
        for (const PaymentRecord& record : records) {
            if (IsLoss(record.outcome)) PrintLoss(record);
        }
    }
    if (lostAfterAnswer > 0) {
        printf("\npayments lost after the library had answered:\n");
        for (const PaymentRecord& record : records) {
            if (record.outcome == Outcome::kDiedAfterTheAnswer) PrintLoss(record);
        }
    }
    return lost;
}

}  // namespace soak
