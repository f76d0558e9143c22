// ggml's OpenMP threads sleep while they wait, in every program of ours,
// unless the user chose otherwise: spinning threads take the cores a call
// application needs.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace {

struct Case {
    const char* name;
    const char* given; // the policy in the environment, if any
    const char* policy;
    bool spins;
};

} // namespace

TEST(OpenMpWaitTest, ThreadsSleepUnlessTheUserSaysOtherwise)
{
    const Case cases[] = {
        {"nothing set", nullptr, "PASSIVE", false},
        {"the user's choice", "active", "ACTIVE", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("OMP_WAIT_POLICY"));
        environment.remove(QStringLiteral("GOMP_SPINCOUNT"));
        if (c.given)
            environment.insert(QStringLiteral("OMP_WAIT_POLICY"), QString::fromLatin1(c.given));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(KAVU_OPENMP_CHILD), {});
        ASSERT_TRUE(child.waitForFinished(60'000));
        ASSERT_EQ(child.exitCode(), 0);
        const QString printed = QString::fromUtf8(child.readAllStandardError());
        const auto policy = QRegularExpression(QStringLiteral("OMP_WAIT_POLICY = '(\\w+)'")).match(printed);
        ASSERT_TRUE(policy.hasMatch()) << printed.toStdString();
        EXPECT_EQ(policy.captured(1), QString::fromLatin1(c.policy));
        // How long a waiting thread spins before it sleeps.
        const auto spin = QRegularExpression(QStringLiteral("GOMP_SPINCOUNT = '(\\d+)'")).match(printed);
        ASSERT_TRUE(spin.hasMatch()) << printed.toStdString();
        EXPECT_EQ(spin.captured(1).toULongLong() > 0, c.spins) << spin.captured(1).toStdString();
    }
}
