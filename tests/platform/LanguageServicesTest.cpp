/*
 * Checks which language the shared system services name for a text, that they offer no sentence
 * embedding, and that separately built instances carry different serials.
 */
#include "platform/Cld2LanguageServices.h"

#include <gtest/gtest.h>

using namespace kavu;

TEST(LanguageServices, RecognisesSpanishAndEnglishText)
{
    const LanguageServices& services = LanguageServices::system();
    EXPECT_EQ(services.dominantLanguage(QStringLiteral(
                  "Enviar la propuesta comercial al equipo de ventas antes del viernes y revisar el contrato con el proveedor")),
              QStringLiteral("es"));
    EXPECT_EQ(services.dominantLanguage(QStringLiteral(
                  "Send the sales proposal to the legal team before Friday and review the contract with the supplier")),
              QStringLiteral("en"));
}

TEST(LanguageServices, TellsNothingWithoutText)
{
    const LanguageServices& services = LanguageServices::system();
    EXPECT_EQ(services.dominantLanguage(QString()), std::nullopt);
    // Digits and spaces are text but hold no words, so the answer has to be an empty optional and
    // not a guess.
    EXPECT_EQ(services.dominantLanguage(QStringLiteral("12 34 56")), std::nullopt);
}

TEST(LanguageServices, HasNoEmbeddingModel)
{
    const LanguageServices& services = LanguageServices::system();
    EXPECT_EQ(services.sentenceEmbedding(QStringLiteral("es")), nullptr);
    EXPECT_EQ(services.sentenceEmbedding(QStringLiteral("en")), nullptr);
}

TEST(LanguageServices, InstancesHaveDistinctSerials)
{
    // Both instances are alive at once, so a serial shared by the whole class would fail here.
    Cld2LanguageServices a, b;
    EXPECT_NE(a.serial(), b.serial());
}
