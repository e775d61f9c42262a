#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTreeView>

#include "protocol/compare_rows.h"
#include "window/compare_model.h"
#include "window/file_table.h"
#include "window_bench_support.h"

namespace {

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A compare of count paths, twenty files to a folder, every kind spread at random.
std::vector<protocol::CompareRow> compareRows(int count)
{
    std::mt19937_64 random(31);
    std::vector<protocol::CompareRow> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) {
        protocol::CompareRow row;
        const bool folder = n % 21 == 0;
        row.path =
            "folder-" + std::to_string(n / 21) + (folder ? "" : "\\entry-" + std::to_string(n) + ".log");
        row.kind =
            folder ? protocol::CompareKind::Identical : static_cast<protocol::CompareKind>(random() % 9);
        const protocol::CompareSide side{true, folder, folder ? 0 : random() % 10'000'000,
                                         static_cast<std::int64_t>(1'600'000'000 + random() % 100'000'000)};
        row.left = row.kind == protocol::CompareKind::OnlyRight ? protocol::CompareSide{} : side;
        row.right = row.kind == protocol::CompareKind::OnlyLeft ? protocol::CompareSide{} : side;
        rows.push_back(std::move(row));
    }
    return rows;
}

// The same number of entries for a file list, as a listing fills it.
std::vector<window::FileRow> fileRows(const std::vector<protocol::CompareRow>& rows)
{
    std::vector<window::FileRow> files;
    files.reserve(rows.size());
    for (const protocol::CompareRow& row : rows)
        files.push_back(
            {row.path, row.left.directory, row.left.size, basics::DateTime{2024, 1, 2, 3, 4, 5, 0}});
    return files;
}

// A compare answer of N rows put into the compare window's table, shown and painted, beside its
// floor: the file list filled with as many entries and painted. Iteration time is the compare
// table's; floor_ms the file list's, ratio the compare table's over it; filter_ms one filter turned
// on (all rows on show then).
void BM_CompareFill(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::vector<protocol::CompareRow> rows = compareRows(count);
    const std::vector<window::FileRow> files = fileRows(rows);
    window::CompareModel model;
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setRootIsDecorated(false);
    view.setModel(&model);
    view.resize(1000, 600);
    view.show();
    window::FileTable list;
    list.resize(1000, 600);
    list.show();
    QCoreApplication::processEvents();

    double fillWall = 0, floorWall = 0, filterWall = 0;
    for (auto _ : state) {
        std::vector<protocol::CompareRow> answer = rows;
        const double start = wallSeconds();
        model.setRows(std::move(answer));
        QCoreApplication::processEvents();
        const double wall = wallSeconds() - start;
        fillWall += wall;
        state.SetIterationTime(wall);

        const double filterStart = wallSeconds();
        model.setFilter(window::RowFilter::Identical, true);
        QCoreApplication::processEvents();
        filterWall += wallSeconds() - filterStart;
        model.setFilter(window::RowFilter::Identical, false);

        list.clear();
        std::vector<window::FileRow> entries = files;
        const double floorStart = wallSeconds();
        list.addEntries(std::move(entries));
        QCoreApplication::processEvents();
        floorWall += wallSeconds() - floorStart;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["floor_ms"] = floorWall / iterations * 1e3;
    state.counters["filter_ms"] = filterWall / iterations * 1e3;
    state.counters["ratio"] = fillWall / floorWall;
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CompareFill)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    return windowbench::runWindowBenchmarks(argc, argv);
}
