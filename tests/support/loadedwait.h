#pragma once

// How long a test waits for something that comes from another thread or process. Generous: CI
// runs the suite in parallel and under the sanitizers, where everything is several times slower;
// a wait ends as soon as its condition holds, so only a real fault ever waits this long.
constexpr int kLoadedWaitMs = 20000;
