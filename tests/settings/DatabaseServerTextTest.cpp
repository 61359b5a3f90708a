// A connection string's password: found in each form libpq takes, and taken
// out of any text that might quote it.

#include "settings/DatabaseServerText.h"

#include <gtest/gtest.h>

namespace {

TEST(DatabaseServerText, FindsThePasswordInEachForm)
{
    struct Case
    {
        const char* connection;
        const char* password;
    };
    const Case cases[] = {
        { "postgresql://vtrpro:Sesame@shop/vtrpro", "Sesame" },
        { "postgres://vtrpro:Ses%40me@shop:5433/vtrpro", "Ses@me" },
        { "postgresql://shop/vtrpro?sslmode=require&password=Sesame", "Sesame" },
        { "postgresql://vtrpro@shop/vtrpro", "" },
        { "postgresql:///vtrpro?host=/run/postgresql", "" },
        { "host=shop dbname=vtrpro password=Sesame", "Sesame" },
        { "host=shop PASSWORD = 'Ses \\'a\\' me' dbname=vtrpro", "Ses 'a' me" },
        { "host=shop dbname=vtrpro", "" },
        { "service=shop", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DatabaseServerText::PasswordOf(QLatin1String(c.connection)), QLatin1String(c.password))
            << c.connection;
}

TEST(DatabaseServerText, ScrubbedTakesOutEveryTraceOfThePassword)
{
    const QString uri = QStringLiteral("postgresql://vtrpro:S%20me@shop/vtrpro");
    const QString said = QStringLiteral("cannot connect to %1: password \"S me\" (S%20me) refused").arg(uri);
    const QString scrubbed = DatabaseServerText::Scrubbed(said, uri);
    EXPECT_FALSE(scrubbed.contains(QLatin1String("S me")));
    EXPECT_FALSE(scrubbed.contains(QLatin1String("S%20me")));
    EXPECT_TRUE(scrubbed.startsWith(QLatin1String("cannot connect to postgresql://vtrpro@shop/vtrpro: ")))
        << scrubbed.toStdString();

    // Without a password, or without a connection, the text stays as it is.
    const QString plain = QStringLiteral("host=shop is away");
    EXPECT_EQ(DatabaseServerText::Scrubbed(plain, QStringLiteral("host=shop")), plain);
    EXPECT_EQ(DatabaseServerText::Scrubbed(plain, QString()), plain);
}

TEST(DatabaseServerText, ControlCharactersAreNoConnectionString)
{
    EXPECT_TRUE(DatabaseServerText::IsPlausible(QStringLiteral("host=shop dbname='a b'")));
    EXPECT_TRUE(DatabaseServerText::IsPlausible(QString()));
    for (const char* bad : { "host=shop\ndbname=x", "host=shop\tdbname=x", "host=shop\x7f" })
        EXPECT_FALSE(DatabaseServerText::IsPlausible(QLatin1String(bad))) << bad;
}

} // namespace
