#pragma once

// Helpers shared by the emoji tests and the emoji benchmark.

#include <QString>

#include <initializer_list>

// The text of the given code points, written out one by one so that an
// expectation never goes through the code under test.
inline QString cps(std::initializer_list<char32_t> points)
{
    QString out;
    for (char32_t p : points)
        out += QString::fromUcs4(&p, 1);
    return out;
}
