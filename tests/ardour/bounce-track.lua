-- ardour7-lua bounce-track.lua FOLDER NAME TRACK END_SAMPLE GATE_FILE HOLD_FILE
-- Opens the session, waits while GATE_FILE exists, bounces the track with its processing from 0 to
-- END_SAMPLE, then keeps the session open while HOLD_FILE exists, as a DAW stays open after a bounce.
-- Prints "bounced" after the bounce.
local folder, name, trackName, endSample, gate, hold = arg[1], arg[2], arg[3], tonumber (arg[4]), arg[5], arg[6]

local function waitWhileExists (path)
    for _ = 1, 1200 do
        if not ARDOUR.LuaAPI.file_test (path, ARDOUR.LuaAPI.FileTest.Exists) then return end
        ARDOUR.LuaAPI.usleep (100000)
    end
end

load_session (folder, name)
assert (Session, "no session")
waitWhileExists (gate)

local track = Session:route_by_name (trackName):to_track ()
assert (not track:isnil (), "no track " .. trackName)
local region = track:bounce_range (0, endSample, ARDOUR.InterThreadInfo (), track:main_outs (), false, "", false)
assert (not region:isnil (), "the bounce made no region")
print ("bounced")

waitWhileExists (hold)
close_session ()
