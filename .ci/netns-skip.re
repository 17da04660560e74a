[Nn]etwork namespace|vde_switch|wirefilter|bridges and tap|^(ip|tc|nft) is missing|shaped|^no network lab: 
