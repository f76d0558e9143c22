// The platform library holds only what its services add beside this file.
