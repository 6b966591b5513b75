#pragma once

struct Context;
struct ConnectionPage;

namespace ConnectionTest {
// The page's "Test" or "Playback" button: tests the chosen way of connecting with a transcript
// (types 0 and 1) or replays the connect macro (type 3). Returns when the test has ended.
void Play_Click(Context& ctx, ConnectionPage& page);
} // namespace ConnectionTest
