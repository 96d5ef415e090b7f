/*
 * Keeps the row heights, the tree over them and their total in step, so pixel offsets and rows
 * convert both ways. One changed height is patched into the tree as a delta. Inserting, removing
 * or replacing rows goes through rebuild(), since that shifts the tree's node indices.
 */
#include "screens/chat/messagelist/RowHeightIndex.h"

#include <algorithm>

std::int64_t RowHeightIndex::topOf(int row) const
{
    row = std::clamp(row, 0, count());
    std::int64_t sum = 0;
    // Clearing the lowest set bit hops over disjoint ranges: row 6 adds node 6 (rows 4-5) and node
    // 4 (rows 0-3).
    for (int i = row; i > 0; i -= i & -i)
        sum += m_tree[std::size_t(i)];
    return sum;
}

int RowHeightIndex::rowAt(std::int64_t y) const
{
    if (y < 0 || y >= m_total)
        return -1;
    // Descends the tree: the largest prefix whose sum stays <= y.
    int pos = 0;
    int step = 1;
    while (step * 2 <= count())
        step *= 2;
    for (; step > 0; step /= 2) {
        const int next = pos + step;
        // With <=, zero-height rows are passed over: heights 10, 0, 20 and y = 10 give row 2.
        if (next <= count() && m_tree[std::size_t(next)] <= y) {
            pos = next;
            y -= m_tree[std::size_t(next)];
        }
    }
    return std::min(pos, count() - 1);
}

void RowHeightIndex::setHeight(int row, int height)
{
    if (row < 0 || row >= count())
        return;
    const int delta = height - m_heights[std::size_t(row)];
    if (delta == 0)
        return;
    m_heights[std::size_t(row)] = height;
    m_total += delta;
    for (int i = row + 1; i <= count(); i += i & -i)
        m_tree[std::size_t(i)] += delta;
}

void RowHeightIndex::insert(int first, const std::vector<int> &heights)
{
    first = std::clamp(first, 0, count());
    m_heights.insert(m_heights.begin() + first, heights.begin(), heights.end());
    rebuild();
}

void RowHeightIndex::remove(int first, int n)
{
    first = std::clamp(first, 0, count());
    n = std::clamp(n, 0, count() - first);
    m_heights.erase(m_heights.begin() + first, m_heights.begin() + first + n);
    rebuild();
}

void RowHeightIndex::reset(std::vector<int> heights)
{
    m_heights = std::move(heights);
    rebuild();
}

void RowHeightIndex::rebuild()
{
    // Linear build: each node passes its sum on to its parent.
    const std::size_t n = m_heights.size();
    m_tree.assign(n + 1, 0);
    m_total = 0;
    for (std::size_t i = 1; i <= n; ++i) {
        m_tree[i] += m_heights[i - 1];
        m_total += m_heights[i - 1];
        // i plus its lowest set bit. The parent lies further on, so a node is complete before it
        // is passed up.
        const std::size_t parent = i + (i & (~i + 1));
        if (parent <= n)
            m_tree[parent] += m_tree[i];
    }
}
