#pragma once
// One running instance: its three windows, built in their fixed order and wired to each other.
// Nothing is global, so a test runs two instances in one process against one data folder.
#include <QObject>

#include <memory>
#include <string>

namespace xuma {

class Dialogs;
class TForm1;
class TForm2;
class TForm3;

class Instance : public QObject {
    Q_OBJECT
public:
    Instance(const std::string& dataFolder, Dialogs& dialogs, const QString& applicationTitle);
    ~Instance() override;

    TForm1& form1() { return *form1_; }
    TForm2& form2() { return *form2_; }
    TForm3& form3() { return *form3_; }

    // Only the main window is shown; the duel windows wait hidden.
    void show();

signals:
    void ended();

private:
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TForm2> form2_;
    std::unique_ptr<TForm3> form3_;
};

// The title of the task-bar entry and of error boxes before sign-in: the executable's file name
// up to its first dot, every letter after the first in lower case.
QString applicationTitleFor(const QString& executableFileName);

} // namespace xuma
