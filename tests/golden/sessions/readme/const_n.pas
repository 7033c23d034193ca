
  {Stage 3 constants updated from simulation}
  S3_Mi    =    4624; {kg, interstage mass}
  S3_Mp1   =     771; {kg, startup propellant mass}
  S3_Mp2   =  167209; {kg, mainstage propellant mass used, 170597 kg total -
                           771 kg startup - 452 kg reserve - 435 kg below tank
                           - 656 kg fuel bias - 1074 kg ullage gas}
  S3_Ms    =   19581; {kg, cutoff mass, 16964 kg dry + 2617 kg reserve/unusable}
  S3_Mup   =     205; {kg, total ullage motor propellant}
  S3_Mus   =     191; {kg, total ullage motor empty}
  S3_Fu    =  115425; {N,  total ullage motor vacuum thrust}

  {Stage 4 constants updated from simulation}
  S4_Mi    =    1751; {kg, interstage mass}
  S4_Mp    =    1487; {kg, propellant mass used, 0 kg total - 0 kg reserve
                           - 0 kg RCS}
  S4_Ms    =       0; {kg, cutoff mass, 0 kg RCS propellant + 0 kg dry +
                           0 kg reserve}
  SC_M     =  139454; {kg, Spacecraft mass}
