#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCollatorSortKey>

#include "window/display_text.h"
#include "window/file_table_model.h"
#include "window_bench_support.h"

namespace {

constexpr int Entries = 100'000;

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The files of a large folder in the order a listing might give them: names with numbers, sizes
// and times spread at random, one entry in twenty a folder.
std::vector<window::FileRow> folderRows()
{
    std::mt19937_64 random(30);
    std::vector<window::FileRow> rows;
    rows.reserve(Entries);
    for (int n = 1; n <= Entries; ++n) {
        const auto day = static_cast<int>(random() % 28) + 1;
        rows.push_back(
            {(n % 7 == 0 ? "Entry-" : "entry-") + std::to_string(random() % Entries) + ".log", n % 20 == 0,
             random() % 10'000'000,
             basics::DateTime{2000 + static_cast<int>(random() % 25), static_cast<int>(random() % 12) + 1,
                              day, static_cast<int>(random() % 24), static_cast<int>(random() % 60),
                              static_cast<int>(random() % 60)}});
    }
    return rows;
}

// The same rows with the same keys as the model sorts them by, for std::stable_sort.
struct PlainRow
{
    bool folder;
    std::uint64_t size;
    std::int64_t stamp;
    QCollatorSortKey nameKey;
};

std::vector<PlainRow> plainRows(const std::vector<window::FileRow>& rows)
{
    std::vector<PlainRow> plain;
    plain.reserve(rows.size());
    for (const window::FileRow& row : rows)
        plain.push_back({row.folder, row.size.value_or(0), window::sortableStamp(*row.modified),
                         window::nameCollator().sortKey(window::shownText(row.bytes))});
    return plain;
}

bool plainBefore(const PlainRow& a, const PlainRow& b, int column)
{
    if (a.folder != b.folder)
        return a.folder;
    switch (column) {
    case window::NameColumn:
        return a.nameKey.compare(b.nameKey) < 0;
    case window::SizeColumn:
        return a.size < b.size;
    default:
        return a.stamp < b.stamp;
    }
}

// One sort of 100,000 entries by a column (0 name, 1 size, 2 time) in the file list's model, from
// the order they came in, beside std::stable_sort of the same rows with the same keys from the same
// order. The collation keys are made before the timing on both sides (the model makes them once
// per entry, at its first sort by name: key_ms says what that first sort costs more). Iteration
// time is the model's; floor_ms is std::stable_sort's, ratio the model's over it.
void BM_SortEntries(benchmark::State& state)
{
    const int column = static_cast<int>(state.range(0));
    const std::vector<window::FileRow> rows = folderRows();
    window::FileTableModel model;
    model.append(rows);
    const double keysStart = wallSeconds();
    model.sort(window::NameColumn);
    const double firstNameSort = wallSeconds() - keysStart;
    const std::vector<PlainRow> arrived = plainRows(rows);

    double modelWall = 0;
    double floorWall = 0;
    for (auto _ : state) {
        model.sort(-1);
        const double modelStart = wallSeconds();
        model.sort(column);
        const double wall = wallSeconds() - modelStart;
        modelWall += wall;
        state.SetIterationTime(wall);

        std::vector<PlainRow> plain = arrived;
        const double floorStart = wallSeconds();
        std::stable_sort(plain.begin(), plain.end(), [column](const PlainRow& a, const PlainRow& b) {
            return plainBefore(a, b, column);
        });
        floorWall += wallSeconds() - floorStart;
        benchmark::DoNotOptimize(plain.data());
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["floor_ms"] = floorWall / iterations * 1e3;
    state.counters["ratio"] = modelWall / floorWall;
    state.counters["key_ms"] = firstNameSort * 1e3;
    state.SetItemsProcessed(state.iterations() * Entries);
}
BENCHMARK(BM_SortEntries)
    ->ArgName("column")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    return windowbench::runWindowBenchmarks(argc, argv);
}
