#pragma once

// Pauses between attempts to reach a peer: 1 s, doubled after each failure, at most 30 s.

namespace uwb {

class Backoff
{
public:
    static constexpr int kFirstMs = 1000;
    static constexpr int kLongestMs = 30000;

    // The pause before the next attempt; each call doubles the one after.
    int next()
    {
        const int pause = m_nextMs;
        m_nextMs = m_nextMs >= kLongestMs / 2 ? kLongestMs : m_nextMs * 2;
        return pause;
    }
    void reset() { m_nextMs = kFirstMs; }

private:
    int m_nextMs = kFirstMs;
};

} // namespace uwb
