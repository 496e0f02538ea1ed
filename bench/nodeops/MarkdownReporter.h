// Collects the node-operation benchmarks and prints them as one markdown table: a row per
// operation, a column per child count, and the cost at the largest count over the smallest.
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
    double m_nBatch;
    std::vector<std::string> m_ops;  // in the order first seen
    std::vector<long long> m_counts;
    std::map<std::string, std::map<long long, double>> m_ns;  // op -> children -> ns per op
    std::map<std::string, std::map<long long, bool>> m_bFromMedian;
};
