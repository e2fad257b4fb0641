#include "Instance.h"

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

#include <QLineEdit>

namespace xuma {

Instance::Instance(const std::string& dataFolder, Dialogs& dialogs, const QString& applicationTitle)
    : form1_(std::make_unique<TForm1>(dataFolder, dialogs, applicationTitle)),
      form2_(std::make_unique<TForm2>()),
      form3_(std::make_unique<TForm3>())
{
    connect(form1_.get(), &TForm1::ended, this, &Instance::ended);
}

Instance::~Instance() = default;

void Instance::show()
{
    form1_->show();
    // The name field has the focus at start and, like any single-line field that receives the
    // focus, its whole text selected: typing a name replaces "NAMAKU". Qt selects only for a
    // focus that comes from the keyboard, so it is done here.
    form1_->nama1->setFocus();
    form1_->nama1->selectAll();
}

QString applicationTitleFor(const QString& executableFileName)
{
    const QString stem = executableFileName.section(QLatin1Char('.'), 0, 0);
    return stem.left(1) + stem.mid(1).toLower();
}

} // namespace xuma
