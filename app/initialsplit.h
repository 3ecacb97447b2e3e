#pragma once

#include <QObject>

class QSplitter;

// Gives one side of a two-pane splitter the width it prefers when the splitter is first laid out
// (the other side takes the rest), and no more than leaves the other side its minimum. Later
// sizes are the user's and the splitter's own. Owned by the splitter; gone after that first layout.
class InitialSplit : public QObject
{
public:
    InitialSplit(QSplitter *splitter, int preferredSide);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSplitter *const m_splitter;
    const int m_side;
};
