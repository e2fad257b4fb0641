#pragma once
// The battle window: each player hides behind a window and shoots. Hidden until a duel opens.
#include <QWidget>

namespace xuma {

class TForm3 : public QWidget {
    Q_OBJECT
public:
    TForm3();
};

} // namespace xuma
