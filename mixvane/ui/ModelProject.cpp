#include "mixvane/ui/ModelProject.h"

#include "mixvane/service/AnswerFigures.h"

Model::Project Model::Project::fromJson (const juce::var& data)
{
    const auto& summary = data["project"];

    Project project;
    project.projectName = summary["projectName"].toString();
    project.artistName = summary["artistName"].toString();
    project.projectId = summary["projectId"].toString();
    project.artistId = summary["artistId"].toString();
    project.cover = summary["cover"].toString();
    project.role = data["role"].toString();

    if (const auto* tracks = data["tracks"].getArray())
    {
        for (const auto& element : *tracks)
        {
            project.tracks.push_back ({ element["title"].toString(),
                                        AnswerFigures::versionNumber (element["versionCount"]),
                                        element["trackId"].toString() });
        }
    }

    return project;
}
