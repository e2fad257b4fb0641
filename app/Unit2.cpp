#include "Unit2.h"

namespace xuma {

TForm2::TForm2()
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Sniping"));
    setWindowFlags(Qt::Tool);
    setFixedSize(198, 196);
}

} // namespace xuma
