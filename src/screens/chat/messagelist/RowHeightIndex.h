#pragma once

// The heights of the list's rows and their running sums (a Fenwick tree):
// the top of a row and the row at a pixel cost O(log n), one row's new
// height O(log n), and an insert or removal one linear rebuild.

#include <cstddef>
#include <cstdint>
#include <vector>

class RowHeightIndex
{
public:
    int count() const { return int(m_heights.size()); }
    int heightAt(int row) const { return m_heights[std::size_t(row)]; }
    std::int64_t total() const { return m_total; }

    // Top of a row: the sum of the heights above it (row == count(): total()).
    std::int64_t topOf(int row) const;
    // The row whose span holds `y`, or -1 outside [0, total()).
    int rowAt(std::int64_t y) const;

    void setHeight(int row, int height);
    void insert(int first, const std::vector<int> &heights);
    void remove(int first, int count);
    void reset(std::vector<int> heights);

private:
    void rebuild();

    std::vector<int> m_heights;
    std::vector<std::int64_t> m_tree; // 1-based Fenwick tree over m_heights
    std::int64_t m_total = 0;
};
