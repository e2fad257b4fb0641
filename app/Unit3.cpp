#include "Unit3.h"

namespace xuma {

TForm3::TForm3()
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("scopeduel"));
    setFixedSize(610, 481);
}

} // namespace xuma
