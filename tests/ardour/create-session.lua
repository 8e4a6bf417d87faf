-- ardour7-lua create-session.lua FOLDER NAME [TRACK:INPUTS:PLUGIN]...
-- Makes a 48 kHz session with one audio track per argument, each with the VST3 plug-in named last on
-- it; the track "Master" stands for the master bus. Prints "session saved" when done.
local folder, name = arg[1], arg[2]

create_session (folder, name, 48000)
assert (Session, "no session")

local function insertLast (route, pluginName)
    if pluginName == "" then return end
    local plugin = ARDOUR.LuaAPI.new_plugin (Session, pluginName, ARDOUR.PluginType.VST3, "")
    assert (not plugin:isnil (), "Ardour does not know the plug-in " .. pluginName)
    assert (route:add_processor_by_index (plugin, -1, nil, true) == 0, "cannot insert " .. pluginName)
end

for index = 3, #arg do
    local trackName, inputs, pluginName = arg[index]:match ("^([^:]+):(%d+):(.*)$")
    assert (trackName, "bad track argument " .. arg[index])

    if trackName == "Master" then
        insertLast (Session:master_out (), pluginName)
    else
        local tracks = Session:new_audio_track (tonumber (inputs), 2, nil, 1, trackName,
                                                ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
        assert (tracks:size () == 1, "cannot add the track " .. trackName)
        insertLast (tracks:front (), pluginName)
    end
end

Session:save_state ("", false, false, false, false, false)
close_session ()
print ("session saved")
