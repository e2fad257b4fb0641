/*
 * Passes error texts on to the virtual error(), so "Why?" arrives as "Why?.".
 */
#include "Dialogs.h"

namespace xuma {

void Dialogs::reportError(QWidget* parent, const QString& text, const QString& applicationTitle)
{
    error(parent, text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.'), applicationTitle);
}

}  // namespace xuma
