// Collects the node-operation benchmarks and prints them as markdown tables: a row per
// operation, a column per child count, and the cost at the largest count over the smallest;
// then the sequences of n calls (counter "calls") per call with the fit of their growth, and
// the memory figures (counters ending in "_MB").
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class CMarkdownReporter : public benchmark::BenchmarkReporter {
  public:
    // nBatch: operations timed per benchmark iteration.
    explicit CMarkdownReporter(double nBatch) : m_nBatch(nBatch) {}
    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

  private:
    void PrintOps();

    double m_nBatch;
    std::vector<std::string> m_ops;  // in the order first seen
    std::vector<long long> m_counts;
    std::map<std::string, std::map<long long, double>> m_ns;  // op -> children -> ns per op
    std::map<std::string, std::map<long long, bool>> m_bFromMedian;
    std::vector<std::string> m_seqOps;
    std::vector<long long> m_seqCounts;
    std::map<std::string, std::map<long long, double>> m_seqNs;  // op -> n -> ns per call
    std::map<std::string, std::string> m_fit;                    // op -> "BigO, RMS"
    std::vector<std::string> m_memory;                           // rows, ready to print
};
