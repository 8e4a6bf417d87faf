#include "mixvane/service/ServiceSettings.h"

#include <gtest/gtest.h>

struct AddressCase
{
    const char* address;
    // Only the test build allows plain http, and only to loopback.
    bool permittedInTests; // loopback http allowed
    bool permittedInRelease;
};

class PermittedAddresses : public testing::TestWithParam<AddressCase>
{
};

TEST_P (PermittedAddresses, OnlyHttpsOrLoopbackHttpInTests)
{
    const auto release = ServiceSettings::create ("velmora-prod", "https://functions.velmora.test/", "key",
                                                  "https://a.test/", "https://b.test/", "https://c.test/");
    const auto testBuild = ServiceSettings::create ("velmora-test", "http://127.0.0.1:9000/", "key", "https://a.test/",
                                                    "https://b.test/", "https://c.test/");
    // The release settings use an https functions address, while the test settings use a loopback
    // http one.
    ASSERT_FALSE (release.allowsLoopbackHttp());
    ASSERT_TRUE (testBuild.allowsLoopbackHttp());

    EXPECT_EQ (release.isPermittedAddress (GetParam().address), GetParam().permittedInRelease);
    EXPECT_EQ (testBuild.isPermittedAddress (GetParam().address), GetParam().permittedInTests);
}

INSTANTIATE_TEST_SUITE_P (AddressTable, PermittedAddresses,
                          testing::Values (AddressCase { "https://velmora.test/x", true, true },
                                           AddressCase { "HTTPS://velmora.test/x", true, true },
                                           AddressCase { "http://velmora.test/x", false, false },
                                           AddressCase { "http://127.0.0.1:8080/x", true, false },
                                           AddressCase { "http://127.0.0.1/x", true, false },
                                           AddressCase { "http://127.0.0.1", true, false },
                                           AddressCase { "http://127.0.0.1.evil.test/x", false, false },
                                           AddressCase { "http://127.0.0.1:80@evil.test/x", false, false },
                                           AddressCase { "http://127.0.0.1:/x", false, false },
                                           AddressCase { "http://localhost:8080/x", false, false },
                                           AddressCase { "ftp://velmora.test/x", false, false },
                                           AddressCase { "file:///etc/passwd", false, false },
                                           AddressCase { "", false, false }, AddressCase { "https://", false, false },
                                           AddressCase { "https://velmora.test/x\r\nHost: evil", false, false }));

TEST (ServiceSettingsCreate, BuildsTheApiKeyHeaderAndAllowsLoopbackOnlyForLoopbackBuilds)
{
    const auto production = ServiceSettings::create ("velmora-prod", "https://functions.velmora.test/", "Key123",
                                                     "https://a.test/", "https://b.test/", "https://c.test/");
    const auto testBuild =
        ServiceSettings::create ("velmora-test", "http://127.0.0.1:9000/", "Key123", "http://127.0.0.1:9000/a",
                                 "http://127.0.0.1:9000/b", "https://c.test/");

    // The header line is built from the given key.
    EXPECT_EQ (production.apiKeyHeader, "X-Goog-Api-Key: Key123");
    EXPECT_FALSE (production.allowsLoopbackHttp());
    EXPECT_TRUE (testBuild.allowsLoopbackHttp());
    // Without an override, a connection time-out of 15000 ms is used.
    EXPECT_EQ (production.connectionTimeoutMilliseconds, 15000);
}
