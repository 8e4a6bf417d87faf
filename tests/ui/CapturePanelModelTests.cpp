#include "mixvane/ui/CapturePanelModel.h"

#include <gtest/gtest.h>

using State = Model::MixvaneState;

namespace
{
    MixvaneTake takeIn (juce::int64 id, MixvaneTake::Phase phase, int run)
    {
        MixvaneTake take;
        take.id = id;
        take.phase = phase;
        take.run = run;
        return take;
    }
} // namespace

TEST (CapturePanelModel, EachPhaseHasItsState)
{
    EXPECT_EQ (CapturePanelModel::stateFor (MixvaneTake::recording, true), State::armed);
    EXPECT_EQ (CapturePanelModel::stateFor (MixvaneTake::recording, false), State::recording);
    EXPECT_EQ (CapturePanelModel::stateFor (MixvaneTake::waitingForStems, false), State::review);
    EXPECT_EQ (CapturePanelModel::stateFor (MixvaneTake::review, false), State::review);
    EXPECT_EQ (CapturePanelModel::stateFor (MixvaneTake::queued, false), State::idle);
    EXPECT_EQ (CapturePanelModel::stateFor (MixvaneTake::uploading, false), State::uploading);
    EXPECT_EQ (CapturePanelModel::stateFor (MixvaneTake::failed, false), State::failed);
    EXPECT_EQ (CapturePanelModel::stateFor (MixvaneTake::done, false), State::done);
    EXPECT_EQ (CapturePanelModel::stateFor (MixvaneTake::discarded, false), State::idle);
    EXPECT_EQ (CapturePanelModel::stateFor (MixvaneTake::none, false), State::idle);
}

TEST (CapturePanelModel, ATakeThatMovedOnIsStale)
{
    CapturePanelModel model;
    model.show (State::failed, takeIn (3, MixvaneTake::failed, 7));

    EXPECT_EQ (model.getTake(), 3);
    EXPECT_EQ (model.getRun(), 7);
    EXPECT_FALSE (model.isStale (takeIn (3, MixvaneTake::failed, 7)));
    EXPECT_TRUE (model.isStale (takeIn (3, MixvaneTake::done, 7))) << "a retry went through";
    EXPECT_TRUE (model.isStale (takeIn (3, MixvaneTake::failed, 8))) << "another run of the uploader";
    EXPECT_TRUE (model.isStale (MixvaneTake {})) << "the take is gone";

    model.show (State::idle, takeIn (3, MixvaneTake::failed, 7));
    EXPECT_EQ (model.getTake(), 0);
    EXPECT_FALSE (model.isStale (takeIn (4, MixvaneTake::review, 0))) << "an idle panel shows no take";
}
