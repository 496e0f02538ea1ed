#include "MarkdownReporter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

bool CMarkdownReporter::ReportContext(const Context&) {
    return true;
}

void CMarkdownReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred) {
            fprintf(stderr, "%s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
            continue;
        }
        bool bMedian = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type == Run::RT_Aggregate && !bMedian) continue;
        const std::string& op = run.run_name.function_name;
        long long nChildren = atoll(run.run_name.args.c_str());
        // A median, once there, wins over the single runs it summarises.
        if (!bMedian && m_bFromMedian[op][nChildren]) continue;
        double dSeconds =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        if (std::find(m_ops.begin(), m_ops.end(), op) == m_ops.end()) m_ops.push_back(op);
        if (std::find(m_counts.begin(), m_counts.end(), nChildren) == m_counts.end())
            m_counts.push_back(nChildren);
        m_ns[op][nChildren] = dSeconds * 1e9 / m_nBatch;
        m_bFromMedian[op][nChildren] = bMedian;
    }
}

void CMarkdownReporter::Finalize() {
    std::sort(m_counts.begin(), m_counts.end());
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
        auto lo = byCount.find(m_counts.front());
        auto hi = byCount.find(m_counts.back());
        if (lo != byCount.end() && hi != byCount.end() && lo->second > 0)
            printf(" %.2f |\n", hi->second / lo->second);
        else
            printf(" — |\n");
    }
    fflush(stdout);
}
