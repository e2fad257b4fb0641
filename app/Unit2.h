#pragma once
// The scope window: animates each shot of a duel. Hidden until a duel shows it.
#include <QWidget>

namespace xuma {

class TForm2 : public QWidget {
    Q_OBJECT
public:
    TForm2();
};

} // namespace xuma
