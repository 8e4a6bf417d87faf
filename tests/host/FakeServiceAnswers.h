#pragma once

#include "tests/support/FakeVelmoraService.h"

#include <memory>

/** A Velmora service that accepts everything: tokens, the account, presigned uploads into its own
    storage path, versions and stems.
*/
struct FakeServiceAnswers
{
    static FakeVelmoraService::Reply answer (const juce::String& baseUrl, const FakeVelmoraService::Request& request)
    {
        FakeVelmoraService::Reply reply;
        const auto path = request.getPathWithoutQuery();

        if (path == "/v1/token")
            reply.body = R"({"id_token":"e2e-id-token","refresh_token":"e2e-refresh-token","expires_in":"3600"})";
        else if (path == "/functions/pluginAccount")
            reply.body = R"({"result":{"tier":"pro","bytesUsed":1000,"storageLimit":100000000000,"unlimited":false}})";
        else if (path == "/functions/pluginPresignUpload")
            reply.body = R"({"result":{"uploadURL":")" + baseUrl +
                         "/storage?key=" + request.getBodyJson()["data"]["path"].toString() +
                         R"(","requiredHeaders":{}}})";
        else if (path == "/functions/pluginFinalizeUpload")
            reply.body = R"({"result":{"versionNumber":3,"pending":false}})";
        else if (path == "/functions/pluginListComments")
            reply.body = R"({"result":{"versionNumber":3,"comments":[]}})";
        else if (path == "/storage")
            reply.body = {};
        else
            reply.body = R"({"result":{}})";

        return reply;
    }

    /** A service that answers everything on the port the options name. A test build's plug-ins call one
        fixed port, which another program, such as another end-to-end case of the suite running in
        parallel, may hold for a while, so this tries for four minutes; the service's port is 0 when it
        never could listen.
    */
    static std::unique_ptr<FakeVelmoraService> start (const FakeVelmoraService::Options& options)
    {
        std::unique_ptr<FakeVelmoraService> service;

        for (int attempt = 0; attempt < 2400 && (service == nullptr || service->getPort() == 0); ++attempt)
        {
            if (service != nullptr)
                juce::Thread::sleep (100);

            service = std::make_unique<FakeVelmoraService> (options);
        }

        answerEverything (*service);
        return service;
    }

    static void answerEverything (FakeVelmoraService& service)
    {
        for (const auto* path :
             { "/v1/token", "/storage", "/functions/pluginAccount", "/functions/pluginPresignUpload",
               "/functions/pluginFinalizeUpload", "/functions/pluginAttachStems", "/functions/pluginDiscardUpload",
               "/functions/pluginReportBlocked", "/functions/pluginUpdateInfo", "/functions/pluginListComments" })
            service.setHandler (path, [base = service.getBaseUrl()] (const FakeVelmoraService::Request& request)
                                { return answer (base, request); });
    }
};
