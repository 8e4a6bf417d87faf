#pragma once

#include "shared/readers/JsonValue.h"

#include <optional>
#include <vector>

namespace Model
{
    /** One project as the project list shows it. */
    struct ProjectSummary
    {
        juce::String artistId;
        juce::String artistName;
        juce::String projectId;
        juce::String projectName;
        juce::String cover; // address of the cover picture; empty when the project has none
        juce::String role;  // "Creative" marks a collaborator; a project made in the plug-in is "Member"
    };

    /** One artist that the user may create projects for. */
    struct ArtistSummary
    {
        juce::String artistId;
        juce::String artistName;
        juce::String picture; // address of the artist's picture
    };
    /** The "projects" of a "pluginListProjects" answer, in order; every member read as text. */
    std::vector<ProjectSummary> parseProjectList (const JsonValue& data);

    /** A "pluginCreateProject" answer: the project made, for a member; nothing when it names no project
        or no artist.
    */
    std::optional<ProjectSummary> readCreatedProject (const JsonValue& data);

    /** The "artists" of a "pluginListProjects" answer, in order; every member read as text. */
    std::vector<ArtistSummary> parseArtistList (const JsonValue& data);
} // namespace Model
