#pragma once
// A data folder shared by the instances of one test, and instances built on it.
#include "DuelWindowControls.h"
#include "MainWindowControls.h"
#include "DuelSession.h"
#include "Instance.h"
#include "Messenger.h"
#include "RecordingDialogs.h"
#include "TempFolder.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Controls.h"
#include "OnlineList.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace xuma::testing {

class SharedFolderTest : public ::testing::Test {
protected:
    SharedFolderTest() : folder(temp.path() + "data/") { std::filesystem::create_directory(folder); }

    std::string directoryFile() const { return folder + "-1"; }
    std::string inboxFile(int slot) const { return folder + std::to_string(slot); }

    // One running instance with its own recorded boxes.
    struct User {
        RecordingDialogs dialogs;
        std::unique_ptr<Instance> instance;
        bool ended = false;

        TForm1& form() { return instance->form1(); }
        Messenger& messenger() { return instance->messenger(); }
        void signIn(const QString& name)
        {
            field(form(), "nama1")->setText(name);
            click(button(form(), "Button19"));
        }
        std::vector<ShownBox> takeBoxes() { return std::exchange(dialogs.shown, {}); }
    };

    std::unique_ptr<User> start(const std::string& dataFolder)
    {
        auto user = std::make_unique<User>();
        user->instance = std::make_unique<Instance>(dataFolder, user->dialogs, QStringLiteral("xuma"),
                                                    Instance::FileWork::Immediate);
        QObject::connect(user->instance.get(), &Instance::ended, [u = user.get()] { u->ended = true; });
        return user;
    }
    std::unique_ptr<User> start() { return start(folder); }

    // Shown and active, as a user has it, so that focus and keys behave as on a desktop.
    static void showActive(User& user)
    {
        user.instance->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&user.form()));
    }

    // The transcript of the user's conversation with the peer.
    static std::string transcriptOf(User& user, const std::string& peer)
    {
        const auto& c = user.messenger().conversations();
        const auto index = c.find(peer);
        return index ? c.all()[*index].transcript : std::string("<no conversation>");
    }

    // Users signed in one after the other on an empty directory, each seeing all the others.
    std::vector<std::unique_ptr<User>> signedIn(const std::vector<QString>& names)
    {
        writeBytes(directoryFile(), "");
        std::vector<std::unique_ptr<User>> users;
        for (const QString& name : names) {
            users.push_back(start());
            users.back()->signIn(name);
        }
        for (auto& user : users)
            click(button(user->form(), "Button20"));
        return users;
    }

    // The inviter picks "Play game" in a conversation with the invitee, who turns the switch on
    // and accepts; both battle windows open on the camp choice.
    static void agreeOnADuel(User& inviter, User& invitee)
    {
        TForm1& a = inviter.form();
        doubleClickOnline(a, shownOnlineList(a).indexOf(invitee.form().ownName()));
        menuItem(a, "Playgame1")->trigger();
        TForm1& f = invitee.form();
        ASSERT_TRUE(control<QGroupBox>(f, "RadioGroup1")->isEnabledTo(panel(f, "Panel2"))) << "the switch is free";
        radioButton(invitee.form(), "gameOn")->setChecked(true);
        invitee.form().TimerTimer();
        click(button(invitee.form(), "Button2"));
        inviter.form().TimerTimer();
        for (User* user : {&inviter, &invitee}) {
            ASSERT_TRUE(user->instance->form3().isVisible());
            ASSERT_FALSE(panel(user->instance->form3(), "Panel1")->isHidden())
                << "a new duel begins with the camp choice";
            ASSERT_EQ(user->instance->messenger().duel().duel().phase(), xuma::Duel::Phase::Choosing);
        }
    }

    // A duel agreed on is played to its end in one volley: the winner hits, the loser misses,
    // and each side has taken the other's outcome line.
    static void decideADuel(User& winner, User& loser)
    {
        click(button(winner.instance->form3(), "Button14"));  // hides at window 5
        click(button(loser.instance->form3(), "Button18"));   // hides at window 7
        for (User* user : {&winner, &loser})
            user->form().TimerTimer();
        for (User* user : {&winner, &loser})
            user->instance->form3().Timer1Timer();
        click(button(winner.instance->form3(), "Button7"));
        click(button(loser.instance->form3(), "Button1"));
        for (User* user : {&winner, &loser})
            user->form().TimerTimer();
        for (User* user : {&winner, &loser}) {
            TForm2& scope = user->instance->form2();
            for (int tick = 0; tick < 5 && timer(scope, "Timer1")->isActive(); ++tick)
                scope.Timer1Timer();
            for (int tick = 0; tick < 5 && timer(scope, "Timer2")->isActive(); ++tick)
                scope.Timer2Timer();
            ASSERT_FALSE(user->instance->messenger().duel().duel().underWay());
        }
        for (User* user : {&winner, &loser})
            user->form().TimerTimer();
    }

    TempFolder temp;
    std::string folder;
};

// ALICE and BOB signed in on one folder, each seeing the other.
class AliceAndBobTest : public SharedFolderTest {
protected:
    void SetUp() override
    {
        auto users = signedIn({"ALICE", "BOB"});
        alice = std::move(users[0]);
        bob = std::move(users[1]);
    }

    std::unique_ptr<User> alice;
    std::unique_ptr<User> bob;
};

// ALICE, BOB and CAROL signed in on one folder, in slots 0, 1 and 2, each seeing the others.
class ThreeUsersTest : public SharedFolderTest {
protected:
    void SetUp() override
    {
        auto users = signedIn({"ALICE", "BOB", "CAROL"});
        alice = std::move(users[0]);
        bob = std::move(users[1]);
        carol = std::move(users[2]);
    }

    std::unique_ptr<User> alice;
    std::unique_ptr<User> bob;
    std::unique_ptr<User> carol;
};

inline QString cannotOpen(const std::string& path)
{
    return QStringLiteral("Cannot open file %1.").arg(QString::fromStdString(path));
}

inline QString cannotCreate(const std::string& path)
{
    return QStringLiteral("Cannot create file %1.").arg(QString::fromStdString(path));
}

}  // namespace xuma::testing
