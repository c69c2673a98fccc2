// CItemLayers: the layer names of the framework's scene objects (the player, markers, bots,
// tiles), kept in one place so that no caller spells them by hand.
#pragma once

class CItemLayers {
public:
    static constexpr const char* Player = "PlayerLayer";
    static constexpr const char* Marker = "Marker";
    static constexpr const char* Bot = "Bot";
    static constexpr const char* Tile = "Tile";
};
