// Text for the output pane's trimming: 200 lines whose line 100 starts at a chosen byte, each short
// enough not to wrap in a pane some thousands of pixels wide.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kavot_test {

inline std::vector<std::string> LinesPuttingLine100At(long at) {
    std::vector<std::string> lines;
    long width = at / 100;
    for (int i = 0; i < 200; i++) {
        long len = i < 99 ? width : i == 99 ? at - 99 * width : 40;
        char head[16];
        snprintf(head, sizeof head, "%05d ", i);
        lines.push_back(head + std::string((size_t)len - 8, (char)('a' + i % 26)) + "\r\n");
    }
    return lines;
}

}  // namespace kavot_test
