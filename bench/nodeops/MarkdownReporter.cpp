/*
 * Turns benchmark results into markdown tables. ReportRuns sorts each incoming run into one of
 * three groups (single operations, sequences of calls, memory) or into the fits, and stores it in
 * maps keyed by name and size. Nothing goes to stdout until Finalize, because the columns are
 * known only once all sizes have been seen.
 */
#include "MarkdownReporter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The default covers automatic, absent and user-defined complexities, which have no fixed formula
// to show.
const char* BigOName(benchmark::BigO e) {
    switch (e) {
        case benchmark::o1:
            return "O(1)";
        case benchmark::oN:
            return "O(N)";
        case benchmark::oNSquared:
            return "O(N^2)";
        case benchmark::oNCubed:
            return "O(N^3)";
        case benchmark::oLogN:
            return "O(lgN)";
        case benchmark::oNLogN:
            return "O(NlgN)";
        default:
            return "fit";
    }
}

}  // namespace

// Prints no context heading; true tells the library to go on with the benchmarks, where false
// would stop it.
bool CMarkdownReporter::ReportContext(const Context&) {
    return true;
}

void CMarkdownReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        // A failed run is reported on stderr and stored nowhere, so its cell shows a dash if no
        // other run fills it.
        if (run.error_occurred) {
            fprintf(stderr, "%s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
            continue;
        }
        // The name without its arguments, so that all sizes of a benchmark share one row.
        const std::string& name = run.run_name.function_name;
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "BigO") {
            char sz[96];
            // The adjusted time is in the run's own unit. Dividing by the multiplier gives
            // seconds, and 1e9 makes them nanoseconds: 2.5 ms / 1000 = 0.0025 s = 2,500,000 ns.
            snprintf(
                sz, sizeof sz, "%s, %.3g ns x f(n)", BigOName(run.complexity),
                run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit));
            m_fit[name] = sz;
            continue;
        }
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "RMS") {
            char sz[48];
            // RMS is a plain fraction for which the library has already cancelled the time unit,
            // so nothing is divided here: 0.07 prints as 7 %.
            snprintf(sz, sizeof sz, ", RMS %.0f %%", run.GetAdjustedRealTime() * 100);
            // Appends to the text that the BigO run has set. The library delivers BigO before RMS;
            // in the other order the assignment above would wipe this out.
            m_fit[name] += sz;
            continue;
        }
        auto calls = run.counters.find("calls");
        // The check for more than 0 protects the division by the number of calls below.
        if (run.run_type != Run::RT_Aggregate && calls != run.counters.end() && calls->second > 0) {
            long long n = atoll(run.run_name.args.c_str());
            double dSeconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (std::find(m_seqOps.begin(), m_seqOps.end(), name) == m_seqOps.end())
                m_seqOps.push_back(name);
            if (std::find(m_seqCounts.begin(), m_seqCounts.end(), n) == m_seqCounts.end())
                m_seqCounts.push_back(n);
            // One iteration is a whole sequence: 10,000 calls in 5 ms give 500 ns per call. A
            // repeated run of the same size overwrites the earlier figure.
            m_seqNs[name][n] = dSeconds * 1e9 / calls->second;
            continue;
        }
        // The presence of peak_MB marks a memory benchmark. It must set both rss counters too,
        // since at() throws when one is missing.
        if (run.counters.count("peak_MB")) {
            char sz[256];
            snprintf(sz, sizeof sz, "| %s/%s | %.1f | %.1f | %.1f | %.2f s |", name.c_str(),
                     run.run_name.args.c_str(), run.counters.at("rss_first_MB").value,
                     run.counters.at("rss_last_MB").value, run.counters.at("peak_MB").value,
                     run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit));
            m_memory.push_back(sz);
            continue;
        }
        bool bMedian = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        // Means, deviations and other aggregates are dropped; only single runs and medians go on.
        if (run.run_type == Run::RT_Aggregate && !bMedian) continue;
        const std::string& op = name;
        long long nChildren = atoll(run.run_name.args.c_str());
        // A median, once there, wins over the single runs it summarises.
        if (!bMedian && m_bFromMedian[op][nChildren]) continue;
        double dSeconds =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        if (std::find(m_ops.begin(), m_ops.end(), op) == m_ops.end()) m_ops.push_back(op);
        if (std::find(m_counts.begin(), m_counts.end(), nChildren) == m_counts.end())
            m_counts.push_back(nChildren);
        // One iteration times a whole batch: with a batch of 256, 25.6 µs become 100 ns per
        // operation.
        m_ns[op][nChildren] = dSeconds * 1e9 / m_nBatch;
        m_bFromMedian[op][nChildren] = bMedian;
    }
}

void CMarkdownReporter::Finalize() {
    PrintOps();
    if (!m_seqOps.empty()) {
        std::sort(m_seqCounts.begin(), m_seqCounts.end());
        printf("\n| Sequence of n calls (ns per call) |");
        for (long long n : m_seqCounts) printf(" n = %lld |", n);
        printf(" fit |\n|---|");
        // The <= gives one column more than there are counts, for the fit: four sizes need five
        // cells.
        for (size_t i = 0; i <= m_seqCounts.size(); ++i) printf("--:|");
        printf("\n");
        for (const std::string& op : m_seqOps) {
            printf("| %s |", op.c_str());
            for (long long n : m_seqCounts) {
                // find() keeps a missing size apart from a measured one; operator[] would insert a
                // 0 and print it as a time.
                auto it = m_seqNs[op].find(n);
                if (it == m_seqNs[op].end())
                    printf(" — |");
                else
                    printf(" %.1f |", it->second);
            }
            printf(" %s |\n", m_fit.count(op) ? m_fit[op].c_str() : "—");
        }
    }
    if (!m_memory.empty()) {
        printf(
            "\n| Memory under churn | RSS after first cycle (MB) | RSS after last (MB) | peak "
            "RSS (MB) | time |\n|---|--:|--:|--:|--:|\n");
        for (const std::string& row : m_memory) printf("%s\n", row.c_str());
    }
    fflush(stdout);
}

void CMarkdownReporter::PrintOps() {
    std::sort(m_counts.begin(), m_counts.end());
    // Besides avoiding an empty table, this protects front() and back() below, which need at least
    // one count.
    if (m_counts.empty()) return;
    printf("| Operation (ns per call) |");
    for (long long n : m_counts) printf(" %lld children |", n);
    printf(" largest ÷ smallest |\n|---|");
    for (size_t i = 0; i <= m_counts.size(); ++i) printf("--:|");
    printf("\n");
    for (const std::string& op : m_ops) {
        printf("| %s |", op.c_str());
        std::map<long long, double>& byCount = m_ns[op];
        for (long long n : m_counts) {
            auto it = byCount.find(n);
            if (it == byCount.end())
                printf(" — |");
            else
                printf(" %.1f |", it->second);
        }
        // The ends are those of the whole table, not of the row. 50 ns at the smallest and 60 ns
        // at the largest count print 1.20; an operation not measured at both ends gets a dash.
        auto lo = byCount.find(m_counts.front());
        auto hi = byCount.find(m_counts.back());
        if (lo != byCount.end() && hi != byCount.end() && lo->second > 0)
            printf(" %.2f |\n", hi->second / lo->second);
        else
            printf(" — |\n");
    }
    fflush(stdout);
}
